#pragma once

#include <memory>

#include "fixtures.h"
#include "store/list/person_list.h"

namespace adr::test {

// A database file of our own with an empty person table, and a PersonList on it.
class PersonListFixture : public ProgramTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<PersonList> list;
};

}  // namespace adr::test
