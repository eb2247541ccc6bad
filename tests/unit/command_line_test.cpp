// What the player takes from its command line: the first file named, as a
// path made absolute or an address as given, past every option (Qt's own
// with their values).

#include "CommandLine.h"

#include "FilePaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds argv the way main receives it: the program's name first, and last a null pointer that the
// count leaves out. With {"-reverse"} the vector holds three entries and the count passed is 2.
QString fileOf(std::vector<const char *> arguments)
{
    std::vector<char *> argv{const_cast<char *>("player")};
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    return CommandLine::fileToPlay(int(argv.size() - 1), argv.data());
}

TEST(CommandLine, TheFirstFileNamedPastEveryOption)
{
    const QString here = currentDirectory();
    // An empty file means the command line named nothing to play. In the second row "320x240+5+5"
    // has to be taken as the value of -geometry, not as the first file.
    const struct {
        const char *name;
        std::vector<const char *> arguments;
        QString file;
    } table[] = {
        {"none", {}, {}},
        {"options only", {"-reverse", "-geometry", "320x240+5+5", "-style", "windows"}, {}},
        {"an option's value joined", {"--style=windows", "/music/a.wav"}, "/music/a.wav"},
        {"after Qt's options", {"-platform", "xcb", "-title", "x", "/music/a.wav"}, "/music/a.wav"},
        {"relative", {"music/../b.wav"}, here + "/b.wav"},
        {"the first of several", {"/music/a.wav", "/music/b.wav"}, "/music/a.wav"},
        {"after --, a name like an option", {"--", "-odd.wav"}, here + "/-odd.wav"},
        {"a file address", {"file:///music/a%20b.wav"}, "file:///music/a%20b.wav"},
        {"another address", {"smb://server/a.wav"}, "smb://server/a.wav"},
        {"a name that is not UTF-8", {"/music/\xe9t\xe9.wav"}, QString::fromUtf16(u"/music/\xdce9t\xdce9.wav")},
    };
    for (const auto &row : table)
        EXPECT_EQ(fileOf(row.arguments), row.file) << row.name;
}

TEST(CommandLine, APathIsHandedOverAsTheAddressOfItsBytes)
{
    EXPECT_EQ(CommandLine::addressOf("/music/a b.wav"), "file:///music/a%20b.wav");
    // A byte that is not UTF-8 travels in the path as the lone surrogate 0xDC00 plus its value, so
    // 0xDCE9 is the byte 0xE9 and must come out as %E9, not as an encoded character.
    EXPECT_EQ(CommandLine::addressOf(QString::fromUtf16(u"/m/\xdce9.wav")), "file:///m/%E9.wav");
    EXPECT_EQ(CommandLine::addressOf("smb://server/a.wav"), "smb://server/a.wav");
}

} // namespace
