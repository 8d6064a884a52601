/*
 * Checks how a failed read of the data file is worded in Chinese and in English. Each row holds a
 * function that makes an exception, either a file error or a JSON decode error, and the two
 * sentences expected of it. The test sets the language, makes the exception and compares the
 * description, once for each language. The language is shared by the whole process, so it is put
 * back after every row.
 */
#include "language/Localization.h"
#include "repository/DataFileError.h"
#include "stores/ErrorDescription.h"
#include "support/Json.h"

#include <QtTest>
#include <functional>

using namespace Qt::StringLiterals;

// The reasons a read of the data file can give that the store's own tests
// cannot bring about, as the interface says them in each language.
using Fault = std::function<std::exception_ptr()>;
// Lets QtTest carry the function in a typed column and QFETCH take it out again.
Q_DECLARE_METATYPE(Fault)

namespace {

// The reason is captured by value, since the function runs after the data function has returned.
// Every call makes a fresh exception.
Fault fileFault(const QString& reason) {
    return [reason] { return std::make_exception_ptr(DataFileError(DataFileError::read, u"/data/ambrel-v1.json"_s, reason)); };
}

Fault decodeFault(const QString& reason) {
    return [reason] { return std::make_exception_ptr(JsonDecodeError(reason)); };
}

} // namespace

class TestReadFaultReasons : public QObject {
    Q_OBJECT

private slots:
    // Runs even when a comparison fails and leaves the test early, so English never stays on after
    // a row.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void saidInTheInterfaceLanguage_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("permission denied") << fileFault(u"Permission denied"_s) << u"没有访问权限"_s
                                           << u"Permission denied"_s;
        QTest::newRow("too large") << fileFault(u"Larger than 1073741824 bytes"_s) << u"文件大于 1073741824 字节"_s
                                   << u"Larger than 1073741824 bytes"_s;
        // A system reason the table lacks is the system's own, in its words.
        QTest::newRow("another system reason") << fileFault(u"Stale file handle"_s) << u"Stale file handle"_s
                                               << u"Stale file handle"_s;
        // The detail after "invalid JSON:" is dropped for a general sentence in both languages,
        // unlike an unknown system reason, which is shown as it came.
        QTest::newRow("a JSON fault the table lacks") << decodeFault(u"invalid JSON: a fault of a later Qt"_s)
                                                      << u"JSON 无法读取：格式不对"_s
                                                      << u"unreadable JSON: not well-formed"_s;
        // The path before the colon, tasks[2].title, is kept as it is, and only the wording around
        // it changes with the language.
        QTest::newRow("null") << decodeFault(u"tasks[2].title: null"_s) << u"字段 tasks[2].title 是 null"_s
                              << u"field tasks[2].title is null"_s;
        QTest::newRow("not an object") << decodeFault(u"tasks[3]: expected an object"_s)
                                       << u"字段 tasks[3] 须是 JSON 对象"_s << u"field tasks[3] must be a JSON object"_s;
        QTest::newRow("unknown value") << decodeFault(u"tasks[0].status: unknown value \"later\""_s)
                                       << u"字段 tasks[0].status 的值“later”无法识别"_s
                                       << u"field tasks[0].status holds a value that isn't known: \"later\""_s;
        // A reader that words its reason itself is taken at its word.
        QTest::newRow("worded by its reader")
            << Fault([] { return std::make_exception_ptr(JsonDecodeError(L(u"数据文件是 UTF-16 文本，不是 UTF-8 文本"_s))); })
            << u"数据文件是 UTF-16 文本，不是 UTF-8 文本"_s << u"the data file is UTF-16 text, not UTF-8 text"_s;
    }

    void saidInTheInterfaceLanguage() {
        QFETCH(Fault, fault);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        QCOMPARE(ErrorDescription::ofRead(fault()), chinese);
        // The fault is made again after the switch, not reused: the row worded by its reader calls
        // L() when its function runs, so an exception made earlier would still hold the Chinese
        // text.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ErrorDescription::ofRead(fault()), english);
    }
};

QTEST_GUILESS_MAIN(TestReadFaultReasons)
#include "tst_ReadFaultReasons.moc"
