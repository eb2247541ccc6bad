// The folder box's rules as plain functions over a typed path and the
// current directory, on a small folder written here; no window.

#include "FilterEntries.h"
#include "PlayerError.h"
#include "TypedPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = TypedPathTarget::Kind;

// Checks how a typed path, a mask and a filter string are interpreted, calling the functions
// directly. The table test builds a fresh temporary folder for each row, puts its path into the
// row's strings, and compares either the returned target or the start of the thrown PlayerError's
// message. The tests after it give absoluteTypedPath, maskForName and filterEntries plain strings
// and need no files, while the one on length limits calls typedPathTarget with names that are
// never created.
struct TypedCase {
    const char *typed;  // "$" stands for the test's folder
    const char *cwd;    // relative to the test's folder
    Kind kind;          // when no error
    const char *folder; // relative to the test's folder; "" is itself
    const char *part;
    const char *error; // the start of the error, "" for none
};

class TypedPath : public ::testing::TestWithParam<TypedCase> {};

// A row with a non-empty error must throw, and its kind, folder and part are then never looked at.
// Every other row must return exactly those three values.
TEST_P(TypedPath, LeadsWhereItShould)
{
    const TypedCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub/deeper")));
    for (const char *name : {"a.wav", "sub/b.mid", ".hidden.wav"}) {
        QFile file(root + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A named pipe exists and has a matching ending but is not a regular file. QFile cannot create
    // one, hence the system call.
    ASSERT_EQ(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.wav")).constData(), 0600), 0);

    const QString typed = QString::fromUtf8(c.typed).replace(u'$', root);
    // cleanPath drops the slash left at the end when cwd is empty, so an empty cwd gives the
    // test's folder itself.
    const QString cwd = QDir::cleanPath(root + u'/' + QString::fromUtf8(c.cwd));
    if (*c.error) {
        try {
            typedPathTarget(typed, cwd);
            FAIL() << "no error for " << c.typed;
        } catch (const PlayerError &e) {
            // Only the start is compared, so a row need not spell out the whole message.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.error).replace(u'$', root)))
                << e.message().toStdString();
        }
        return;
    }
    const TypedPathTarget expected{c.kind, QDir::cleanPath(root + u'/' + QString::fromUtf8(c.folder)),
                                   QString::fromUtf8(c.part)};
    const TypedPathTarget target = typedPathTarget(typed, cwd);
    // The kinds are compared as int so that a failure prints readable numbers.
    EXPECT_EQ(int(target.kind), int(expected.kind));
    EXPECT_EQ(target.folder.toStdString(), expected.folder.toStdString());
    EXPECT_EQ(target.part.toStdString(), expected.part.toStdString());
}

// For "../a.wav" typed in sub, the path becomes $/sub/../a.wav, which leaves the folder "" and the
// part "a.wav". A pattern keeps its case, as "*.MID" shows, and when the folder before a pattern
// is bad, the error names that folder without the pattern. In the failing rows the kind is only a
// filler.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedPath,
    ::testing::Values(TypedCase{"$/sub", "", Kind::Folder, "sub", "", ""},
                      TypedCase{"sub", "", Kind::Folder, "sub", "", ""},
                      TypedCase{"deeper/..", "sub", Kind::Folder, "sub", "", ""},
                      TypedCase{"..", "sub/deeper", Kind::Folder, "sub", "", ""},
                      TypedCase{"$/sub/", "", Kind::Folder, "sub", "", ""},
                      TypedCase{"a.wav", "", Kind::File, "", "a.wav", ""},
                      TypedCase{"../a.wav", "sub", Kind::File, "", "a.wav", ""},
                      TypedCase{"$/sub/b.mid", "sub/deeper", Kind::File, "sub", "b.mid", ""},
                      TypedCase{"$/sub/*.MID", "", Kind::FolderWithPattern, "sub", "*.MID", ""},
                      TypedCase{"?.wav", "", Kind::FolderWithPattern, "", "?.wav", ""},
                      TypedCase{"$/none", "", Kind::Folder, "", "", "$/none: No such file"},
                      TypedCase{"$/none/*.wav", "", Kind::Folder, "", "", "$/none: No such file"},
                      TypedCase{"$/a.wav/*.wav", "", Kind::Folder, "", "",
                                "$/a.wav: Not a directory"},
                      TypedCase{".hidden.wav", "", Kind::File, "", "", "$/.hidden.wav: hidden"},
                      TypedCase{"pipe.wav", "", Kind::File, "", "",
                                "$/pipe.wav: not a regular file"}));

TEST(TypedPathHome, TildeMeansTheHomeFolder)
{
    EXPECT_EQ(absoluteTypedPath(QStringLiteral("~"), QStringLiteral("/tmp")), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(absoluteTypedPath(QStringLiteral("~/music/"), QStringLiteral("/tmp")),
              QDir::cleanPath(QDir::homePath() + QStringLiteral("/music")));
    // The tilde stands for home only when it is alone or followed by a slash. "~music" is an
    // ordinary name below the current directory.
    EXPECT_EQ(absoluteTypedPath(QStringLiteral("~music"), QStringLiteral("/tmp")), QStringLiteral("/tmp/~music"));
}

TEST(TypedPathRoot, NothingLeadsAboveTheRoot)
{
    // Each ".." at the root stays at the root. "../../x/../y" from /tmp reaches / with the first
    // "..", stays there with the second, enters and leaves x, and ends at /y.
    const struct {
        const char *typed, *cwd, *path;
    } cases[] = {{"/..", "/tmp", "/"},
                 {"/../../music", "/tmp", "/music"},
                 {"../../../../..", "/tmp/a", "/"},
                 {"../../x/../y", "/tmp", "/y"},
                 {"/./..//music/.", "/", "/music"}};
    for (const auto &c : cases)
        EXPECT_EQ(absoluteTypedPath(QString::fromUtf8(c.typed), QString::fromUtf8(c.cwd)), QString::fromUtf8(c.path))
            << c.typed;
}

// The system names no file by a path over PATH_MAX or a part over NAME_MAX:
// such a path is refused at once, and its box shows it by its ends.
TEST(TypedPathLimits, APathTooLongForTheSystemIsRefusedAtOnce)
{
    // The second path is short as a whole, so only its one part, longer than NAME_MAX, can get it
    // refused. The third is relative and has 4202 characters even before /tmp is put in front of
    // it.
    for (const QString &typed : {"/" + QString(100000, u'a'), "/tmp/" + QString(NAME_MAX + 1, u'b') + ".wav",
                                 QString(2000, u'c') + "/" + QString(2000, u'd') + "/" + QString(200, u'e')}) {
        QElapsedTimer timer;
        timer.start();
        try {
            typedPathTarget(typed, QStringLiteral("/tmp"));
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "no error for a path of " << typed.size();
        } catch (const PlayerError &e) {
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(": File name too long"))) << e.message().left(300).toStdString();
            // The first path alone has 100001 characters, so a message holding it in full would
            // fail here.
            EXPECT_LT(e.message().size(), 400);
        }
        EXPECT_LT(timer.elapsed(), 1000);
    }
}

TEST(MaskForName, MatchesOnlyThatName)
{
    // Wildcards, brackets and backslashes are escaped with a backslash, doubled again here by the
    // C++ literals. A semicolon separates patterns in a mask, so it becomes "?", which stands for
    // one character.
    const struct {
        const char *name;
        const char *mask;
    } cases[] = {{"plain.wav", "plain.wav"}, {"a*b?.wav", "a\\*b\\?.wav"}, {"[x].wav", "\\[x\\].wav"},
                 {"back\\slash", "back\\\\slash"}, {"semi;colon", "semi?colon"}};
    for (const auto &c : cases)
        EXPECT_EQ(maskForName(QString::fromUtf8(c.name)).toStdString(), c.mask) << c.name;
}

TEST(FilterEntries, AlternateDescriptionsAndPatterns)
{
    // The text is cut at each "|" and read in pairs. "A|*.a|B" gives three pieces, so B is left
    // with an empty pattern, and an empty filter still gives one entry with both halves empty.
    const struct {
        const char *filter;
        QList<FilterEntry> entries;
    } cases[] = {
        {"WAV|*.WAV|MIDI|*.MID", {{"WAV", "*.WAV"}, {"MIDI", "*.MID"}}},
        {"All|*.WAV;*.MID", {{"All", "*.WAV;*.MID"}}},
        {"Lonely", {{"Lonely", ""}}},
        {"A|*.a|B", {{"A", "*.a"}, {"B", ""}}},
        {"", {{"", ""}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filterEntries(QString::fromUtf8(c.filter)), c.entries) << c.filter;
}

} // namespace
