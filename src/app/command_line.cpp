#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "app/user_data_dir.h"
#include "base/messages.h"
#include "version.h"

namespace adr {

namespace {

const QString kProgram = QStringLiteral("kojin");

// Every option of the program, in the order the help lists them. A new option
// is one more entry here and one more line in parseCommandLine.
struct Options {
    QCommandLineOption userData{
        QStringList{QStringLiteral("user-data")},
        QStringLiteral("作業フォルダーの代わりに利用者ごとのデータフォルダー"
                       "（%1）でデータファイルを扱います")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("この説明を表示して終了します")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("名前と版を表示して終了します")};

    std::vector<const QCommandLineOption*> all() const { return {&userData, &help, &version}; }
};

// Options QApplication takes out of the arguments itself; those with a value
// take the next argument unless written as -name=value.
bool isToolkitOption(const QString& arg, bool& takesValue) {
    static const QStringList withValue = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("style"),           QStringLiteral("stylesheet")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--")) return false;
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool hasValue = eq >= 0;
    if (hasValue) name.truncate(eq);
    if (withValue.contains(name)) {
        takesValue = !hasValue;
        return true;
    }
    takesValue = false;
    return !hasValue && flags.contains(name);
}

QString optionNames(const QCommandLineOption& o) {
    QStringList names;
    for (const QString& n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) text += QStringLiteral(" <%1>").arg(o.valueName());
    return text;
}

QString described(const QCommandLineOption& o, const Options& options) {
    if (&o == &options.userData) return o.description().arg(userDataDirForHelp());
    return o.description();
}

}  // namespace

QStringList argumentList(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

CommandLine parseCommandLine(const QStringList& args) {
    QStringList own;
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool takesValue = false;
        if (i > 0 && isToolkitOption(args[i], takesValue)) {
            if (takesValue) ++i;
            continue;
        }
        own << args[i];
    }
    const Options options;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* o : options.all()) parser.addOption(*o);

    CommandLine line;
    if (!parser.parse(own)) {
        line.action = CommandLine::Action::Error;
        const QStringList unknown = parser.unknownOptionNames();
        line.error =
            unknown.isEmpty()
                ? QStringLiteral("オプションの指定が正しくありません: %1").arg(parser.errorText())
                : QStringLiteral("不明なオプションです: %1")
                      .arg(unknown.front().size() == 1 ? QStringLiteral("-") + unknown.front()
                                                       : QStringLiteral("--") + unknown.front());
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.error = QStringLiteral("余分な引数があります: %1")
                         .arg(parser.positionalArguments().join(QLatin1Char(' ')));
        return line;
    }
    if (parser.isSet(options.help))
        line.action = CommandLine::Action::Help;
    else if (parser.isSet(options.version))
        line.action = CommandLine::Action::Version;
    line.userData = parser.isSet(options.userData);
    return line;
}

QString helpText() {
    const Options options;
    QString text = QStringLiteral(
                       "使い方: %1 [オプション]\n\n"
                       "名前・電話・内容の一覧を管理します。データファイル ADO_個人.MDB は"
                       "作業フォルダーに置かれます。\n\nオプション:\n")
                       .arg(kProgram);
    int width = 0;
    for (const QCommandLineOption* o : options.all())
        width = std::max(width, static_cast<int>(optionNames(*o).size()));
    for (const QCommandLineOption* o : options.all())
        text +=
            QStringLiteral("  %1  %2\n").arg(optionNames(*o), -width).arg(described(*o, options));
    return text;
}

QString versionText() {
    return versionCaption(APP_TITLE(), VERSION_MAJOR, VERSION_MINOR, VERSION_REVISION) +
           QStringLiteral(" (%1 %2.%3.%4)\n")
               .arg(kProgram)
               .arg(VERSION_MAJOR)
               .arg(VERSION_MINOR)
               .arg(VERSION_REVISION);
}

int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(helpText().toUtf8().constData(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(versionText().toUtf8().constData(), stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "%s: %s\n詳しくは %s --help を見てください。\n",
                         kProgram.toUtf8().constData(), line.error.toUtf8().constData(),
                         kProgram.toUtf8().constData());
            return EXIT_USAGE;
        case CommandLine::Action::Run: break;
    }
    return 0;
}

}  // namespace adr
