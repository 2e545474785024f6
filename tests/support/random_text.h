#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <utility>

namespace adr::test {

// Repeatable random numbers and texts drawn from an alphabet, for comparing two ways of
// matching over many mixed rows.
class RandomText {
  public:
    RandomText(std::u32string alphabet, std::uint32_t seed)
        : alphabet_(std::move(alphabet)), seed_(seed) {}
    std::uint32_t next() {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) & 0x7FFF;
    }
    QString text(int length) {
        std::u32string t;
        for (int i = 0; i < length; ++i) t += alphabet_[next() % alphabet_.size()];
        return QString::fromStdU32String(t);
    }

  private:
    std::u32string alphabet_;
    std::uint32_t seed_;
};

}  // namespace adr::test
