#pragma once
// File names between Qt and the core. The core holds a path as the bytes
// the system gave (UTF-8 text on Windows), Qt holds text. A name whose bytes
// are not UTF-8 (caf\xE9.xml) must survive the trip: Qt's own decoding
// turns such bytes into U+FFFD, which names no file on the way back, so
// every byte that is not part of UTF-8 becomes one unpaired surrogate
// (U+DC80 to U+DCFF) and turns back into that byte.

#include <QString>
#include <QUrl>
#include <string>

namespace vlp::ui {

// The text of a path or argument as the system gave it.
QString QtFileName(const std::string& bytes);

// The path back in the system's bytes: QtFileName(bytes) gives bytes again.
std::string NativeFileName(const QString& name);

// The local file a dropped or picked URL names, in the system's bytes:
// taken from the URL's percent-encoding, which keeps every byte.
std::string LocalFileOf(const QUrl& url);

// The file a file dialog returned. A dialog that decoded a name with U+FFFD
// in place of bytes that are not UTF-8 returns a name that does not exist;
// the one entry of its folder that reads the same way is taken instead.
std::string ChosenFile(const QString& chosen);

// A path from input as a window shows it: on one line, with control
// characters and bytes that are not UTF-8 escaped as in the messages. A
// newline in a file name would otherwise make a list row three lines high
// and an ESC would vanish. Backslashes stay, so Windows paths read as paths.
QString ShownPath(const std::string& path);

}  // namespace vlp::ui
