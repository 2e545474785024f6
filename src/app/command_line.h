#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "exchange/csv_reader.h"
#include "exchange/exchange_format.h"

namespace adr {

// What the command line asks for. Parsing needs no display and touches no file,
// so a wrong option ends the program before any window or file is made.
struct CommandLine {
    // Import and Export run without a window and end the program; SyncSettings
    // opens only the window of the sync account.
    enum class Action {
        Run,
        Help,
        Version,
        Import,
        Export,
        Error,
        SyncAccount,
        SyncRemove,
        Sync,
        SyncSettings
    };
    Action action = Action::Run;
    // Work in the per-user data folder instead of the working directory.
    bool userData = false;
    QString error;  // for Action::Error: what was wrong, for the user

    // Import and Export: the file as named, its format (from --format or the
    // extension) and the choices that go with each.
    QString exchangeFile;
    ExchangeFormat format = ExchangeFormat::VCard;
    bool overwrite = false;  // import: write over entries whose name is there
    bool create = false;     // import: make a missing data file
    CsvEncoding encoding = CsvEncoding::Auto;
    bool replace = false;  // export: write over an existing file

    // SyncAccount, SyncRemove and Sync: the account and how this run gets the password.
    QString syncUrl;
    QString syncUser;
    QString syncBook;
    bool passwordStdin = false;
    bool allowMassDelete = false;

    // Run: files named without --import, offered for import once the list is shown.
    QStringList offeredFiles;
};

// Parses the program's own options; `args` starts with the program's name.
// Options of the window toolkit (-style, -platform, ...) are left to it.
CommandLine parseCommandLine(const QStringList& args);

// The arguments as the program got them, before any application object exists.
QStringList argumentList(int argc, char* argv[]);

QString helpText();
QString versionText();

// Prints the answer to a command line that does not run the program (help and
// version to standard output, errors to standard error) and gives the exit status.
int answerCommandLine(const CommandLine& line);

inline constexpr int EXIT_USAGE = 2;

}  // namespace adr
