/*
 * Turns the program's arguments into a CommandLine value and prints the answers that need nothing
 * but text. parseCommandLine drops the toolkit's own options, lets Qt's parser read the rest
 * against the Options table, then applies the rules on which options go together. The sync options
 * are judged first in a function of their own, since they use positional arguments differently. A
 * mistake comes back as Action::Error with a Japanese message and is not printed here until
 * answerCommandLine is called. The help text is built from the same Options table, so an option
 * added to its list is both parsed and listed. Imports, exports and syncs are only described in
 * the result; the caller has to carry them out.
 */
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
    // The %1 in this description is filled in by described() when the help is built; the parser
    // itself gets the raw text.
    QCommandLineOption userData{
        QStringList{QStringLiteral("user-data")},
        QStringLiteral("作業フォルダーの代わりに利用者ごとのデータフォルダー"
                       "（%1）でデータファイルを扱います")};
    // The third argument, the value name, is what makes an option take a value. optionNames and
    // valueError also test it for being empty, so an option that takes a value needs one.
    QCommandLineOption import{
        QStringList{QStringLiteral("import")},
        QStringLiteral("ファイルの連絡先を取り込んで終了します（画面は出しません）"),
        QStringLiteral("ファイル")};
    // Not called "export" like the option, because that is a C++ keyword.
    QCommandLineOption exportTo{QStringList{QStringLiteral("export")},
                                QStringLiteral("すべての項目をファイルに書き出して終了します"
                                               "（画面は出しません）"),
                                QStringLiteral("ファイル")};
    // The parser accepts whatever value is given; parseCommandLine checks it afterwards, ignoring
    // case.
    QCommandLineOption format{QStringList{QStringLiteral("format")},
                              QStringLiteral("ファイルの形式: vcard か csv（既定は拡張子 "
                                             ".vcf / .csv から）"),
                              QStringLiteral("形式")};
    QCommandLineOption overwrite{QStringList{QStringLiteral("overwrite")},
                                 QStringLiteral("取り込み: 既にある名前の項目を上書きします"
                                                "（既定は追加のみ）")};
    QCommandLineOption encoding{QStringList{QStringLiteral("encoding")},
                                QStringLiteral("CSV の取り込み: 文字コード utf8 か cp932"
                                               "（既定は自動判別）"),
                                QStringLiteral("文字コード")};
    QCommandLineOption create{QStringList{QStringLiteral("create")},
                              QStringLiteral("取り込み: データファイルがなければ新しく作ります")};
    QCommandLineOption replace{QStringList{QStringLiteral("replace")},
                               QStringLiteral("書き出し: 同じ名前のファイルがあれば置き換えます")};
    // Only the URL is this option's value. The user name after it arrives as a positional
    // argument, and "--remove" is no option of its own but is read as the value.
    QCommandLineOption syncAccount{
        QStringList{QStringLiteral("sync-account")},
        QStringLiteral("同期する CardDAV サーバーのアカウントを記録します（URL の次に"
                       "ユーザー名。--remove で忘れます）"),
        QStringLiteral("URL")};
    QCommandLineOption syncBook{QStringList{QStringLiteral("sync-book")},
                                QStringLiteral("同期: アドレス帳が複数あるときに選びます"),
                                QStringLiteral("名前")};
    QCommandLineOption sync{QStringList{QStringLiteral("sync")},
                            QStringLiteral("サーバーと一度同期して終了します（画面は出しません）")};
    QCommandLineOption passwordStdin{QStringList{QStringLiteral("password-stdin")},
                                     QStringLiteral("同期: パスワードを標準入力から1行読みます")};
    QCommandLineOption allowMassDelete{
        QStringList{QStringLiteral("sync-allow-mass-delete")},
        QStringLiteral("同期: 項目の半分を超える削除でも止めずに行います")};
    QCommandLineOption syncSettings{QStringList{QStringLiteral("sync-settings")},
                                    QStringLiteral("同期のアカウントを設定する画面だけを開きます")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("この説明を表示して終了します")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("名前と版を表示して終了します")};

    // The pointers refer to members of this object, so the list must not outlive it. The order is
    // that of the help: the sync options stand between --replace and --sync-settings.
    std::vector<const QCommandLineOption*> all() const {
        std::vector<const QCommandLineOption*> list = {&userData,  &import,   &exportTo, &format,
                                                       &overwrite, &encoding, &create,   &replace};
        for (const QCommandLineOption* o : syncOptions()) list.push_back(o);
        list.push_back(&syncSettings);
        list.push_back(&help);
        list.push_back(&version);
        return list;
    }
    // Setting one of these is enough to send the whole line to syncCommandLine. --sync-settings is
    // left out because parseCommandLine deals with it earlier and by itself.
    std::vector<const QCommandLineOption*> syncOptions() const {
        return {&syncAccount, &syncBook, &sync, &passwordStdin, &allowMassDelete};
    }
};

// The sync options, apart from the others: nothing when none is given.
std::optional<CommandLine> syncCommandLine(const QCommandLineParser& parser, const Options& options,
                                           const QStringList& rest) {
    const std::vector<const QCommandLineOption*> own = options.syncOptions();
    const bool any = std::any_of(own.begin(), own.end(),
                                 [&](const QCommandLineOption* o) { return parser.isSet(*o); });
    if (!any) return std::nullopt;
    CommandLine line;
    line.userData = parser.isSet(options.userData);
    // Works on the line above by reference and returns a copy, so an error result still carries
    // what was filled in before it, such as userData.
    const auto error = [&line](const QString& text) {
        line.action = CommandLine::Action::Error;
        line.error = text;
        return line;
    };
    // The import and export options are refused with a sync; the message names the first one set
    // in this order. --user-data is not in the list because it goes with either kind of work.
    for (const QCommandLineOption* o :
         {&options.import, &options.exportTo, &options.format, &options.overwrite,
          &options.encoding, &options.create, &options.replace})
        if (parser.isSet(*o))
            return error(QStringLiteral("--%1 は同期のオプションと一緒には指定できません")
                             .arg(o->names().front()));
    const bool account = parser.isSet(options.syncAccount);
    const bool sync = parser.isSet(options.sync);
    if (account && sync)
        return error(QStringLiteral("--sync-account と --sync は同時に指定できません"));
    // Only modifiers were given, for example --password-stdin alone: there is nothing for them to
    // act on.
    if (!account && !sync)
        return error(
            QStringLiteral("--sync-book、--password-stdin、--sync-allow-mass-delete は "
                           "--sync-account か --sync と一緒に指定してください"));
    line.passwordStdin = parser.isSet(options.passwordStdin);
    line.allowMassDelete = parser.isSet(options.allowMassDelete);
    line.syncBook = parser.value(options.syncBook);
    if (sync) {
        // A plain sync takes no arguments, and the address book is chosen with --sync-account, so
        // --sync-book counts as surplus here too. The message quotes the positional arguments if
        // there are any, otherwise --sync-book.
        if (!rest.isEmpty() || parser.isSet(options.syncBook))
            return error(QStringLiteral("--sync に余分な引数があります: %1")
                             .arg(rest.isEmpty() ? QStringLiteral("--sync-book")
                                                 : rest.join(QLatin1Char(' '))));
        line.action = CommandLine::Action::Sync;
        return line;
    }
    // From here on --sync-account is known to be set, as the --sync case has returned.
    if (line.allowMassDelete)
        return error(QStringLiteral("--sync-allow-mass-delete は --sync と一緒に指定してください"));
    // "--sync-account --remove": the parser gives the word as the option's value.
    if (parser.value(options.syncAccount) == QLatin1String("--remove")) {
        // The word "--remove" was taken as the option's value and is not in rest, so rest is empty
        // for a correct call. Only --user-data may still accompany it.
        if (!rest.isEmpty() || line.passwordStdin || parser.isSet(options.syncBook))
            return error(QStringLiteral("--sync-account --remove には何も続けられません"));
        line.action = CommandLine::Action::SyncRemove;
        return line;
    }
    line.syncUrl = parser.value(options.syncAccount);
    // Exactly one positional argument, the user name, must remain. With "--sync-account URL a b c"
    // rest is a, b, c, and mid(1) skips the user name so that the message quotes only "b c".
    if (rest.size() != 1)
        return error(rest.isEmpty()
                         ? QStringLiteral("--sync-account には URL とユーザー名を指定してください")
                         : QStringLiteral("余分な引数があります: %1")
                               .arg(rest.mid(1).join(QLatin1Char(' '))));
    line.syncUser = rest.front();
    // An argument can be present and still empty, as with "--sync-account= name" or a quoted empty
    // string, so the count above is not enough.
    if (line.syncUrl.isEmpty() || line.syncUser.isEmpty())
        return error(QStringLiteral("--sync-account の URL とユーザー名は空にできません"));
    line.action = CommandLine::Action::SyncAccount;
    return line;
}

// Options QApplication takes out of the arguments itself; those with a value
// take the next argument unless written as -name=value.
bool isToolkitOption(const QString& arg, bool& takesValue) {
    // Names are kept without dashes, because the argument is stripped of one or two dashes and of
    // any "=value" before it is looked up.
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
    // A bare "--" ends the options and has to reach the parser, so it is not treated as a toolkit
    // option.
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--")) return false;
    // Ours: it runs without a window, where the X11 flag -sync means nothing.
    if (arg == QLatin1String("--sync")) return false;
    // "-style fusion" gives the name "style" with no value, so takesValue becomes true and the
    // caller skips "fusion" as well. "-style=fusion" is cut to the same name, but takesValue is
    // false because the value is already in the argument.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool hasValue = eq >= 0;
    if (hasValue) name.truncate(eq);
    if (withValue.contains(name)) {
        takesValue = !hasValue;
        return true;
    }
    takesValue = false;
    // A flag with a value attached, such as "-reverse=1", is not taken out; it stays for the
    // parser, which reports it as unknown.
    return !hasValue && flags.contains(name);
}

// Columns a text takes on a terminal: wide characters take two.
int columns(const QString& text) {
    // Code units from U+1100 up count as two. "--import <ファイル>" gives 11 for its narrow characters
    // and 8 for the four kana, 19 in all.
    int n = 0;
    for (QChar c : text) n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

// Gives the left column of the help, such as "-h, --help" or "--import <ファイル>". helpText calls it
// twice per option, once to measure and once to print, so both passes must see the same text.
QString optionNames(const QCommandLineOption& o) {
    QStringList names;
    for (const QString& n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) text += QStringLiteral(" <%1>").arg(o.valueName());
    return text;
}

// What Qt's parser would say in English of an option's value, in Japanese:
// a value missing at the end, or one given to an option that takes none.
QString valueError(const QStringList& args, const Options& options) {
    // Walks the arguments again in the way the parser reads them, starting behind the program
    // name. An empty result means that neither kind of mistake was found, and the caller falls
    // back to Qt's own message.
    const std::vector<const QCommandLineOption*> all = options.all();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // What follows "--" is positional, even if it begins with a dash.
        if (arg == QLatin1String("--")) break;
        if (!arg.startsWith(QLatin1Char('-'))) continue;
        // One dash and two are treated alike, matching the ParseAsLongOptions mode set in
        // parseCommandLine.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool hasValue = eq >= 0;
        if (hasValue) name.truncate(eq);
        const auto o = std::find_if(all.begin(), all.end(), [&](const QCommandLineOption* each) {
            return each->names().contains(name);
        });
        // Unknown names are passed over; the caller reports those from unknownOptionNames before
        // it uses this result.
        if (o == all.end()) continue;
        // The dashes shown depend on the length of the name, not on what was typed: "-import" is
        // reported as "--import".
        const QString shown =
            (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        const bool takesValue = !(*o)->valueName().isEmpty();
        // A value can only be missing at the very end, since otherwise the next argument is taken
        // even if it looks like an option: in "--import --create" the file name is "--create".
        if (takesValue && !hasValue && i + 1 == args.size())
            return QStringLiteral("%1 には%2を指定してください").arg(shown, (*o)->valueName());
        if (takesValue && !hasValue) ++i;  // the next argument is its value
        // For example "--create=1": the message names --create and then quotes the whole argument.
        if (!takesValue && hasValue)
            return QStringLiteral("%1 には値を付けられません: %2").arg(shown, arg);
    }
    return {};
}

// The option is recognised by its address, so o must be a member of this same options object, as
// the pointers from all() are. A copy would be shown with its %1 unfilled.
QString described(const QCommandLineOption& o, const Options& options) {
    if (&o == &options.userData) return o.description().arg(userDataDirForHelp());
    return o.description();
}

}  // namespace

// Keeps the program name at index 0. The parser and the loops here skip that entry, so a list
// without it would lose its first real argument.
QStringList argumentList(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Returns at the first rule that is broken, so the order of the checks decides which message the
// user sees when several apply.
CommandLine parseCommandLine(const QStringList& args) {
    // Takes out the toolkit's options first, since the parser would call them unknown. "kojin
    // -style fusion --import a.csv" leaves "kojin --import a.csv".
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
    // Without this mode "-import" would be read as a bundle of one-letter options, -i, -m and so
    // on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* o : options.all()) parser.addOption(*o);

    CommandLine line;
    if (!parser.parse(own)) {
        line.action = CommandLine::Action::Error;
        const QStringList unknown = parser.unknownOptionNames();
        const QString value = valueError(own, options);
        // An unknown option is reported before a bad value, and Qt's own errorText is used only
        // when neither explains the failure.
        if (!unknown.isEmpty())
            line.error =
                QStringLiteral("不明なオプションです: %1")
                    .arg(unknown.front().size() == 1 ? QStringLiteral("-") + unknown.front()
                                                     : QStringLiteral("--") + unknown.front());
        else if (!value.isEmpty())
            line.error = value;
        else
            line.error =
                QStringLiteral("オプションの指定が正しくありません: %1").arg(parser.errorText());
        return line;
    }
    const auto error = [&line](const QString& text) {
        line.action = CommandLine::Action::Error;
        line.error = text;
        return line;
    };
    const QStringList files = parser.positionalArguments();
    // --help and --version win over --sync-settings; with either of them set, this block and the
    // sync checks below are passed over.
    if (parser.isSet(options.syncSettings) && !parser.isSet(options.help) &&
        !parser.isSet(options.version)) {
        // Only --user-data may accompany the settings screen. The message names the first other
        // option in help order.
        for (const QCommandLineOption* o : options.all())
            if (o != &options.syncSettings && o != &options.userData && parser.isSet(*o))
                return error(QStringLiteral("--sync-settings は --%1 と一緒には指定できません")
                                 .arg(o->names().back()));
        if (!files.isEmpty())
            return error(
                QStringLiteral("余分な引数があります: %1").arg(files.join(QLatin1Char(' '))));
        line.userData = parser.isSet(options.userData);
        line.action = CommandLine::Action::SyncSettings;
        return line;
    }
    // Has to run before the check of positional arguments below: the user name of --sync-account
    // is one, and would be refused there as a file of no known format.
    if (!parser.isSet(options.help) && !parser.isSet(options.version))
        if (std::optional<CommandLine> sync = syncCommandLine(parser, options, files)) return *sync;
    const bool importing = parser.isSet(options.import);
    const bool exporting = parser.isSet(options.exportTo);
    // Without --import, files of a known format are offered for import on screen
    // (the desktop entry passes them so); anything else is a mistake.
    const bool allOffered = std::all_of(
        files.begin(), files.end(), [](const QString& f) { return formatFromPath(f).has_value(); });
    // With --import or --export the file is the option's value, so "--import a.vcf b.vcf" is
    // refused although b.vcf has a known format. One unknown file among several refuses them all.
    // This also comes before the help, so "--help notes.txt" is an error while "--help a.csv"
    // shows the help.
    if (!files.isEmpty() && (importing || exporting || !allOffered))
        return error(QStringLiteral("余分な引数があります: %1").arg(files.join(QLatin1Char(' '))));
    line.userData = parser.isSet(options.userData);
    // Tested before the rules on combinations, so "--import a.csv --export b.csv --help" shows the
    // help. With both --help and --version set, the help wins.
    if (parser.isSet(options.help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(options.version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (importing && exporting)
        return error(QStringLiteral("--import と --export は同時に指定できません"));
    // Gives a message if the option is set where it is not allowed, and nothing otherwise, so an
    // option that was not given never counts as wrong.
    const auto onlyWith = [&](const QCommandLineOption& o, bool allowed, const QString& use) {
        return parser.isSet(o) && !allowed
                   ? std::optional<QString>(QStringLiteral("--%1 は%2").arg(o.names().front(), use))
                   : std::nullopt;
    };
    // The first message in this order is the one reported. "--export a.csv --overwrite" fails here
    // because --overwrite is allowed only when importing.
    for (const auto& wrong :
         {onlyWith(options.format, importing || exporting,
                   QStringLiteral(" --import か --export と一緒に指定してください")),
          onlyWith(options.overwrite, importing,
                   QStringLiteral(" --import と一緒に指定してください")),
          onlyWith(options.create, importing, QStringLiteral(" --import と一緒に指定してください")),
          onlyWith(options.encoding, importing,
                   QStringLiteral(" --import と一緒に指定してください")),
          onlyWith(options.replace, exporting,
                   QStringLiteral(" --export と一緒に指定してください"))})
        if (wrong) return error(*wrong);
    // The action keeps its initial value. files may be empty, and if not, each one has passed the
    // format test above.
    if (!importing && !exporting) {
        line.offeredFiles = files;
        return line;
    }
    line.action = importing ? CommandLine::Action::Import : CommandLine::Action::Export;
    // Exactly one of the two is set at this point. The value can still be empty, as with
    // "--import=", which the next line catches.
    line.exchangeFile = parser.value(importing ? options.import : options.exportTo);
    if (line.exchangeFile.isEmpty()) return error(QStringLiteral("ファイル名が空です"));
    // An explicit format goes before the extension, so "--import list.txt --format csv" works. The
    // comparison uses lower case, while the message quotes the value as it was typed.
    if (parser.isSet(options.format)) {
        const QString f = parser.value(options.format).toLower();
        if (f == QLatin1String("vcard"))
            line.format = ExchangeFormat::VCard;
        else if (f == QLatin1String("csv"))
            line.format = ExchangeFormat::Csv;
        else
            return error(QStringLiteral("--format には vcard か csv を指定してください: %1")
                             .arg(parser.value(options.format)));
    } else if (const auto f = formatFromPath(line.exchangeFile)) {
        line.format = *f;
    } else {
        return error(QStringLiteral("ファイルの形式が拡張子から分かりません: %1"
                                    "（.vcf か .csv にするか、--format で指定してください）")
                         .arg(line.exchangeFile));
    }
    if (parser.isSet(options.encoding)) {
        // Several spellings lead to the same encoding: "UTF-8" and "utf8" both give Utf8; "sjis",
        // "shift_jis" and "cp932" all give Cp932.
        const QString e = parser.value(options.encoding).toLower();
        if (e == QLatin1String("utf8") || e == QLatin1String("utf-8"))
            line.encoding = CsvEncoding::Utf8;
        else if (e == QLatin1String("cp932") || e == QLatin1String("sjis") ||
                 e == QLatin1String("shift_jis"))
            line.encoding = CsvEncoding::Cp932;
        else
            return error(QStringLiteral("--encoding には utf8 か cp932 を指定してください: %1")
                             .arg(parser.value(options.encoding)));
        // Can only be tested once the format is settled, by option or by extension: "--import
        // a.vcf --encoding utf8" is refused here. That an import is under way was already ensured
        // by onlyWith.
        if (line.format != ExchangeFormat::Csv)
            return error(QStringLiteral("--encoding は CSV の取り込みにだけ指定できます"));
    }
    // onlyWith has refused these flags with the wrong action, so overwrite and create can be true
    // only for an import, and replace only for an export.
    line.overwrite = parser.isSet(options.overwrite);
    line.create = parser.isSet(options.create);
    line.replace = parser.isSet(options.replace);
    return line;
}

// Each %1 in the usage text becomes the program name through the single arg call. The option table
// and the sync usage are then appended.
QString helpText() {
    const Options options;
    QString text =
        QStringLiteral(
            "使い方: %1 [オプション] [ファイル.vcf|ファイル.csv ...]\n"
            "       %1 [--user-data] --import ファイル [--format vcard|csv] [--overwrite]\n"
            "             [--encoding utf8|cp932] [--create]\n"
            "       %1 [--user-data] --export ファイル [--format vcard|csv] [--replace]\n\n"
            "名前・電話・内容の一覧を管理します。データファイル ADO_個人.MDB は"
            "作業フォルダーに置かれます。\n"
            "--import と --export は画面を出さずに実行し、成功すれば 0、"
            "失敗すれば 0 以外で終わります。\n"
            "オプションなしで指定したファイルは、一覧を表示したあとで取り込むか"
            "尋ねます。\n\nオプション:\n")
            .arg(kProgram);
    // The first pass finds the widest left column, in terminal columns rather than characters,
    // because the value names are Japanese.
    int width = 0;
    for (const QCommandLineOption* o : options.all())
        width = std::max(width, columns(optionNames(*o)));
    for (const QCommandLineOption* o : options.all()) {
        const QString names = optionNames(*o);
        // The padding cannot be negative, as width is the maximum over the same options. The
        // widest entry, --sync-allow-mass-delete, takes 24 columns, so "--import <ファイル>" with 19
        // gets 5 spaces. Passing all three texts in one arg call keeps a percent sign in the data
        // folder's path from being taken for a placeholder.
        text += QStringLiteral("  %1%2  %3\n")
                    .arg(names, QString(width - columns(names), QLatin1Char(' ')),
                         described(*o, options));
    }
    text += QStringLiteral(
                "\n同期:\n"
                "  %1 [--user-data] --sync-account URL ユーザー名 [--sync-book 名前] "
                "[--password-stdin]\n"
                "  %1 [--user-data] --sync-account --remove\n"
                "  %1 [--user-data] --sync [--password-stdin] "
                "[--sync-allow-mass-delete]\n"
                "  %1 [--user-data] --sync-settings\n"
                "--sync は成功すれば 0、失敗すれば 1 で終わります。\n")
                .arg(kProgram);
    return text;
}

// The caption is followed by the program name and the bare numbers in parentheses, and a line end,
// since fputs adds none.
QString versionText() {
    return versionCaption(APP_TITLE(), VERSION_MAJOR, VERSION_MINOR, VERSION_REVISION) +
           QStringLiteral(" (%1 %2.%3.%4)\n")
               .arg(kProgram)
               .arg(VERSION_MAJOR)
               .arg(VERSION_MINOR)
               .arg(VERSION_REVISION);
}

// Help and version go to stdout and return 0; an error goes to stderr and returns EXIT_USAGE. The
// remaining actions also return 0 but print nothing, so the caller must look at the action, not
// the result, to know whether there is work left.
int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::Help:
            // The temporary byte array lives until the end of the full statement, so the pointer
            // is good for this call but must not be kept beyond it.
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
        // Listed one by one without a default, so that a compiler can warn when a new action is
        // not handled here.
        case CommandLine::Action::Run:
        case CommandLine::Action::Import:
        case CommandLine::Action::Export:
        case CommandLine::Action::SyncAccount:
        case CommandLine::Action::SyncRemove:
        case CommandLine::Action::Sync:
        case CommandLine::Action::SyncSettings: break;
    }
    return 0;
}

}  // namespace adr
