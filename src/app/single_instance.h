#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace adr {

// One program per data folder. The first program started on a folder holds a
// lock and listens; a later one asks it to bring its window to the front and
// leaves. Both talk only to a program of the same user. When no lock can be
// made, or what answers is not the user's, the program runs anyway: SQLite's
// own locking still keeps two programs on one file from losing a store.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role { First, Other, Unguarded };

    // Claims `dataDir`; the lock and the socket are named from the folder's
    // canonical path, in a folder only the user can write to: $XDG_RUNTIME_DIR
    // when it is the user's with mode 0700, else "kojin-<uid>" in the temporary
    // folder (else in the user's cache folder), made with mode 0700; a folder
    // that is a link, another's or open to others is never used. A lock file
    // that is a link or another's is not used either.
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return role_; }
    // For Role::Other: asks the first program to come to the front, and to
    // offer `files` for import; true once the request is delivered. Waits at
    // most `timeoutMs`. A listener of another user is told nothing: the role
    // is then Unguarded.
    bool askFirstToRaise(const QStringList& files = {}, int timeoutMs = 3000);
    bool askFirstToRaise(int timeoutMs) { return askFirstToRaise({}, timeoutMs); }
    QString socketPath() const { return base_ + QStringLiteral(".socket"); }
    static QString socketPathFor(const QString& dataDir);
    // Removes the socket and the lock (Role::First); the program's end does so
    // before it leaves.
    void release();

  signals:
    void raiseRequested();
    // After raiseRequested, when the later program was given files to import.
    void importRequested(const QStringList& files);

  private:
    void listen();

    QString base_;
    int lockFd_ = -1;
    Role role_ = Role::Unguarded;
    QLocalServer* server_ = nullptr;
};

// Brings the program's window, or the message box it waits on, to the front.
void raiseProgramWindow();

}  // namespace adr
