/*
 * Scans the arguments from left to right and stops at the first that is neither an option nor an
 * option's value. That one comes back unchanged if it is an address or starts with a slash, and
 * otherwise joined to the current directory. addressOf then turns such a result into an address,
 * so it expects what fileToPlay returned, not a relative path.
 */
#include "CommandLine.h"

#include "FileNames.h"
#include "FilePaths.h"
#include "FileUris.h"
#include "OpenAddress.h"

#include <QDir>

#include <array>
#include <string_view>

namespace {

// Qt's options that take the next argument as their value.
constexpr std::array<std::string_view, 20> kOptionsWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "geometry", "style", "stylesheet", "display", "title", "name",
    "session", "visual", "ncols", "cmap", "im", "inputstyle"};

bool takesValue(std::string_view option)
{
    while (option.starts_with('-'))
        option.remove_prefix(1);
    // "-style=fusion" carries its own value, so the argument after it must not be skipped.
    if (option.find('=') != std::string_view::npos)
        return false;
    for (std::string_view known : kOptionsWithValue) {
        if (option == known)
            return true;
    }
    return false;
}

} // namespace

namespace CommandLine {

QString fileToPlay(int argc, char **argv)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view argument(argv[i]);
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.starts_with('-') && argument.size() > 1) {
            // If the option comes last, i passes argc and the loop ends before argv is read again.
            if (takesValue(argument))
                ++i;
            continue;
        }
        // Joined to the current directory, an empty argument would name the folder itself.
        if (argument.empty())
            continue;
        const QString file = fromFileSystem(QByteArray(argument.data(), qsizetype(argument.size())));
        if (OpenAddress::isAddress(file) || file.startsWith(u'/'))
            return file;
        return QDir::cleanPath(currentDirectory() + u'/' + file);
    }
    return {};
}

QString addressOf(const QString &fileToPlay)
{
    return OpenAddress::isAddress(fileToPlay) ? fileToPlay : uriOfFile(toFileSystem(fileToPlay));
}

} // namespace CommandLine
