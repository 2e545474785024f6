/*
 * Checks which font faces draw emoji and Japanese text on a machine that has only the listed
 * packages' fonts. The fixture links those fonts into a temporary directory and writes a
 * fontconfig file that names it. draw() then starts the probe program with that file in its
 * environment and turns its tab-separated output into records. The tests find the case for each
 * record by its sample text, so the samples within a test must differ.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace adr::test {
namespace {

// A machine with the package and no other fonts: the fonts of the packages it
// depends on, and DejaVu, which fontconfig itself brings (fontconfig-config
// depends on it) and which has black-and-white faces of some emoji.
const char* const kFontPackages[] = {"fonts-noto-cjk", "fonts-noto-color-emoji",
                                     "fonts-dejavu-core"};

// Compared as a whole string with the family name the probe prints, so it must match the font's
// own name exactly.
const QString kEmojiFace = QStringLiteral("Noto Color Emoji");

// One line of the probe's output. draw() fills it by position, so the order of the fields must
// stay that of the printed columns.
struct Drawn {
    QString font, sample;
    QStringList faces;
    bool box = false;
    int glyphs = 0;
    int colouredPixels = 0;
};

class PackagedFonts : public ::testing::Test {
  protected:
    // A failed ASSERT here ends the setup and gtest then skips the test body, so no test runs on
    // an incomplete set of fonts.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString fonts = dir.filePath(QStringLiteral("fonts"));
        ASSERT_TRUE(QDir().mkpath(fonts));
        for (const char* package : kFontPackages) {
            QProcess list;
            list.start(QStringLiteral("dpkg-query"),
                       {QStringLiteral("-L"), QLatin1String(package)});
            ASSERT_TRUE(list.waitForFinished(20000));
            ASSERT_EQ(list.exitCode(), 0)
                << package << " is not installed (scripts/setup.sh installs it)";
            int found = 0;
            for (const QString& file :
                 QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
                const QString suffix = QFileInfo(file).suffix().toLower();
                // dpkg-query -L lists every path of the package, directories and documentation
                // included, so only font files are kept.
                if (suffix != u"ttf" && suffix != u"ttc" && suffix != u"otf") continue;
                if (!QFileInfo(file).isFile()) continue;
                // All links go into one flat directory. QFile::link does not replace an existing
                // name, so two packages with a font file of the same name would stop the setup
                // here.
                ASSERT_TRUE(QFile::link(file, fonts + u'/' + QFileInfo(file).fileName()));
                ++found;
            }
            ASSERT_GT(found, 0) << package << " brings no font file";
        }
        QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The file includes no other configuration, so fontconfig sees no directory but this one.
        // The cache lies in the temporary directory as well and goes away with it.
        conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                  "\"urn:fontconfig:fonts.dtd\">\n<fontconfig><dir>%1</dir>"
                                  "<cachedir>%2</cachedir></fontconfig>\n")
                       .arg(fonts, dir.filePath(QStringLiteral("cache")))
                       .toUtf8());
    }

    // How the screens' fonts draw the samples with only those fonts on the system.
    std::vector<Drawn> draw(const QStringList& samples) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), dir.filePath(QStringLiteral("fonts.conf")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        probe.setProcessEnvironment(env);
        // Each sample is an argument of its own, so one with spaces in it stays whole.
        probe.start(QStringLiteral(ADR_FONT_PROBE), samples);
        std::vector<Drawn> out;
        // ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // the empty result leaves the caller's loop nothing to check.
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
            ADD_FAILURE() << "the probe failed: " << probe.readAllStandardError().toStdString();
            return out;
        }
        for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n')) {
            const QStringList f = line.split(u'\t');
            // The newline at the end of the output leaves an empty last piece, which has one field
            // and is dropped here.
            if (f.size() != 6) continue;
            out.push_back({f[0], f[1], f[2].split(u',', Qt::SkipEmptyParts), f[3] == u"1",
                           f[4].toInt(), f[5].toInt()});
        }
        // The probe goes through four fonts (gothic, pgothic, mincho, default), so four samples
        // must give 16 lines. This also notices lines dropped above for a wrong number of fields.
        EXPECT_EQ(out.size(), 4 * size_t(samples.size())) << "one line per font and sample";
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(PackagedFonts, EmojiDrawInColourFromTheEmojiFace) {
    struct Case {
        QString sample;
        bool coloured;  // the family is drawn in greys
    };
    const Case cases[] = {{QStringLiteral("😀"), true},
                          {QStringLiteral("👍"), true},
                          {QStringLiteral("🍣"), true},
                          {QStringLiteral("👨‍👩‍👧"), false}};
    QStringList samples;
    for (const Case& c : cases) samples << c.sample;
    for (const Drawn& d : draw(samples)) {
        SCOPED_TRACE((d.font + u' ' + d.sample + u' ' + d.faces.join(u',')).toStdString());
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& x) { return x.sample == d.sample; });
        ASSERT_NE(c, std::end(cases));
        EXPECT_FALSE(d.box);
        // The probe adds a name for each glyph run, so this asks for a single run as well as for
        // the right face.
        EXPECT_EQ(d.faces, QStringList({kEmojiFace}));
        // The joined family is one picture, not three people and two joiners.
        EXPECT_EQ(d.glyphs, 1);
        if (c->coloured) {
            // The probe counts a pixel when its strongest and weakest channels differ by more than
            // 80. Black, white and grey have equal channels and add nothing, so a black-and-white
            // glyph would not get past 20.
            EXPECT_GT(d.colouredPixels, 20);
        }
    }
}

TEST_F(PackagedFonts, JapaneseTextStaysInTheJapaneseFaceBesideEmoji) {
    struct Case {
        QString sample;
        bool japanese;   // whether the Japanese face draws a part of it
        bool withEmoji;  // whether the emoji face does
    };
    const Case cases[] = {
        {QStringLiteral("山田😀"), true, true},
        {QStringLiteral("寿司🍣が好き"), true, true},
        // The heart with the selector that asks for its colour form.
        {QStringLiteral("❤️"), false, true},
        {QStringLiteral("名前 𠮷野家 ｶﾀｶﾅ"), true, false},
        // The emoji face has digits and signs too: they stay in the Japanese face.
        {QStringLiteral("090-1234-5678 #*"), true, false},
    };
    QStringList samples;
    for (const Case& c : cases) samples << c.sample;
    for (const Drawn& d : draw(samples)) {
        SCOPED_TRACE((d.font + u' ' + d.sample + u' ' + d.faces.join(u',')).toStdString());
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& x) { return x.sample == d.sample; });
        ASSERT_NE(c, std::end(cases));
        EXPECT_FALSE(d.box);
        // A part of the name is enough, since the screens' fonts may resolve to different CJK JP
        // families. The check works both ways: for the heart, a Japanese face among the runs is a
        // failure.
        EXPECT_EQ(std::any_of(d.faces.begin(), d.faces.end(),
                              [](const QString& f) { return f.contains(u"CJK JP"); }),
                  c->japanese);
        EXPECT_EQ(d.faces.contains(kEmojiFace), c->withEmoji);
    }
}

}  // namespace
}  // namespace adr::test
