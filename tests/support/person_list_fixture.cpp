/*
 * Prepares a database whose person table is emptied before the PersonList opens on it, and drops
 * the list before the base class clears up.
 */
#include "person_list_fixture.h"

#include "base/globals.h"
#include "store/open_database.h"

namespace adr::test {

void PersonListFixture::SetUp() {
    ProgramTest::SetUp();
    initGlobals();
    createDatabaseFile(DB_FILE);
    sql(QStringLiteral("DELETE FROM 個人2"));
    list = std::make_unique<PersonList>(DB_CONNECT, PERSON_TABLE);
}

void PersonListFixture::TearDown() {
    list.reset();
    ProgramTest::TearDown();
}

}  // namespace adr::test
