#include "ui/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "builder/Quoted.h"

namespace vlp::ui {

namespace {

#ifndef Q_OS_WIN
constexpr char16_t kEscapeBase = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when
// it does not start one (overlong forms and surrogates are not valid).
std::size_t Utf8SequenceLength(const unsigned char* bytes, std::size_t available) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (length > available) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || code > 0x10FFFF || surrogate ? 0 : length;
}

// Bytes of a name in a folder read the way Qt's own dialogs read them.
QString AsQtDecodes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// The one entry of folder whose name Qt would show as name.
std::optional<std::string> EntryReadAs(const std::string& folder, const QString& name) {
    std::error_code error;
    std::optional<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string bytes = entry.path().filename().native();
        if (AsQtDecodes(bytes) != name) continue;
        if (found) return std::nullopt;  // two such names: neither is sure
        found = bytes;
    }
    return found;
}

// The path with each component that Qt decoded lossily found again.
std::optional<std::string> Recovered(const QString& path) {
    const std::string direct = NativeFileName(path);
    std::error_code error;
    if (std::filesystem::exists(direct, error) || !path.contains(QChar(0xFFFD))) return direct;
    const QFileInfo info(path);
    const QString parentPath = info.path();
    if (parentPath == path) return std::nullopt;
    const std::optional<std::string> parent = Recovered(parentPath);
    if (!parent) return std::nullopt;
    const std::optional<std::string> name = EntryReadAs(*parent, info.fileName());
    if (!name) return std::nullopt;
    return (std::filesystem::path(*parent) / *name).native();
}
#endif

}  // namespace

QString QtFileName(const std::string& bytes) {
#ifdef Q_OS_WIN
    return QString::fromStdString(bytes);
#else
    QString text;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = Utf8SequenceLength(data + i, bytes.size() - i);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapeBase + data[i]));
            ++i;
        } else {
            text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
            i += length;
        }
    }
    return text;
#endif
}

std::string NativeFileName(const QString& name) {
#ifdef Q_OS_WIN
    return name.toStdString();
#else
    std::string bytes;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        bytes += QStringView(name).mid(start, end - start).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        const bool escapedByte = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
        // An escaped byte is an unpaired low surrogate: no high one before it.
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (!escapedByte || paired) continue;
        flush(i);
        bytes += static_cast<char>(unit - kEscapeBase);
        start = i + 1;
    }
    flush(name.size());
    return bytes;
#endif
}

std::string LocalFileOf(const QUrl& url) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(url.toLocalFile()).toStdString();
#else
    // toLocalFile() would decode with U+FFFD; the encoded path keeps the bytes.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
#endif
}

std::string ChosenFile(const QString& chosen) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(chosen).toStdString();
#else
    return Recovered(chosen).value_or(NativeFileName(chosen));
#endif
}

QString ShownPath(const std::string& path) {
    constexpr std::size_t kLongestShownPath = 4096;
    return QString::fromStdString(OneLine(path, kLongestShownPath));
}

}  // namespace vlp::ui
