// File names between the system's bytes and Qt's text: every name comes
// back as the same bytes, and a name in UTF-8 reads as its text.
#include <QTest>
#include <QUrl>
#include <string>

#include "ui/FileNames.h"

class FileNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void bytesComeBackUnchanged_data();
    void bytesComeBackUnchanged();
    void droppedUrlKeepsItsBytes_data();
    void droppedUrlKeepsItsBytes();
    void shownPathIsOneLine();
};

// Each row pairs the bytes a system name holds with the QString Qt should hold. Valid UTF-8
// decodes to its text. Every byte outside valid UTF-8 becomes one character of its own, U+DC00
// plus the byte, so 0xE9 becomes U+DCE9.
void FileNamesTest::bytesComeBackUnchanged_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // what Qt holds, escaped bytes as U+DC80 + byte
    QTest::newRow("ASCII") << QByteArray("/d/update.xml") << QStringLiteral("/d/update.xml");
    QTest::newRow("UTF-8 é") << QByteArray("caf\xC3\xA9.xml") << QStringLiteral("caf\u00E9.xml");
    QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x93\xA6.xml")
                                     << QString::fromUtf8("\xF0\x9F\x93\xA6.xml");
    QTest::newRow("Latin-1 é") << QByteArray("caf\xE9.xml")
                               << QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".xml");
    // A lead byte with nothing after it is escaped alone, and the 'a' before it stays text.
    QTest::newRow("cut sequence at the end") << QByteArray("a\xC3")
                                             << QStringLiteral("a") + QChar(0xDCC3);
    // Overlong and encoded-surrogate sequences are escaped byte by byte, as the expected text
    // shows.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF")
                                    << QString(QChar(0xDCC0)) + QChar(0xDCAF);
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80")
                                       << QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80);
    QTest::newRow("0xFF 0xFE") << QByteArray("\xFF\xFE") << QString(QChar(0xDCFF)) + QChar(0xDCFE);
}

void FileNamesTest::bytesComeBackUnchanged() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no bytes that are not UTF-8 to keep");
#endif
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Bytes to Qt text first, then compared with the text expected for the row.
    const QString held = vlp::ui::QtFileName(bytes.toStdString());
    QCOMPARE(held, text);
    // Converting back must give the original bytes exactly, escaped bytes included.
    QCOMPARE(vlp::ui::NativeFileName(held), bytes.toStdString());
}

// Each URL is percent-encoded and each path holds the decoded raw bytes. %E9 becomes a single byte
// that is not UTF-8, and %25 becomes '%' only once.
void FileNamesTest::droppedUrlKeepsItsBytes_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("Latin-1") << QByteArray("file:///tmp/caf%E9.xml") << QByteArray("/tmp/caf\xE9.xml");
    QTest::newRow("UTF-8 and a blank") << QByteArray("file:///tmp/caf%C3%A9%20x.xml")
                                       << QByteArray("/tmp/caf\xC3\xA9 x.xml");
    QTest::newRow("percent sign") << QByteArray("file:///tmp/100%25.xml") << QByteArray("/tmp/100%.xml");
}

void FileNamesTest::droppedUrlKeepsItsBytes() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no bytes that are not UTF-8 to keep");
#endif
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, path);
    // fromEncoded keeps the percent-encoding as given, so the decoding is left to LocalFileOf.
    QCOMPARE(vlp::ui::LocalFileOf(QUrl::fromEncoded(url)), path.toStdString());
}

// Each system's escapes: Windows keeps "\\" for its separator, so it
// writes a byte it cannot show as <HH>.
void FileNamesTest::shownPathIsOneLine() {
#ifdef Q_OS_WIN
    const QString expected = QStringLiteral("/d/caf<E9><0A>.xml");
#else
    const QString expected = QStringLiteral("/d/caf\\xE9\\n.xml");
#endif
    // The input holds the Latin-1 byte 0xE9 and a newline, and both must come out as escapes on
    // one line.
    QCOMPARE(vlp::ui::ShownPath("/d/caf\xE9\n.xml"), expected);
}

QTEST_GUILESS_MAIN(FileNamesTest)
#include "FileNamesTest.moc"
