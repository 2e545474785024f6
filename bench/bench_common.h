#pragma once

// What every benchmark needs: the figures' statistics, a timer in milliseconds,
// and stand-ins for the message boxes and the program's end.

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/messages.h"
#include "base/program_end.h"

namespace {

inline double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

struct Stats {
    double median = 0, p95 = 0;
};

// Median, and the p95 by nearest rank (of 10 runs, the highest).
inline Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p95 = v[static_cast<size_t>(std::ceil(0.95 * static_cast<double>(v.size()))) - 1];
    return s;
}

// Answers every message box with OK; remembers the last text and how many were shown, and
// prints each to stderr when `echo`.
class AnswerOk final : public adr::MessageService {
  public:
    explicit AnswerOk(bool echo = false) : echo_(echo) {}
    adr::MsgAnswer show(const QString& text, const QString&, adr::MsgButtons) override {
        if (echo_) std::fprintf(stderr, "message: %s\n", qPrintable(text));
        last = text;
        ++shown;
        return adr::MsgAnswer::Ok;
    }
    QString last;
    int shown = 0;

  private:
    bool echo_;
};

// Keeps the process running when the program would end; `ended` says it tried.
class NoEnd final : public adr::ProgramEnd {
  public:
    void end() override { ended = true; }
    bool ended = false;
};

}  // namespace
