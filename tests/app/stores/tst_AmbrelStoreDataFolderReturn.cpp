// The data file or its folder removed while a run lasts, as a user or a sync
// tool on another machine does, and brought back: the run says so at once,
// keeps its data, and reads what comes back at the path. Each removal and
// return is made by a second process.
#include "StoreFixture.h"
#include "app/app/DataFolderTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

const QString missingWords = QStringLiteral("已被删除或移走");

} // namespace

class tst_AmbrelStoreDataFolderReturn : public QObject {
    Q_OBJECT

    std::unique_ptr<DataFolderFixture> m_data;

    QString dataFile() const { return m_data->dataFile(); }
    std::unique_ptr<AmbrelStore> liveStore() const { return m_data->liveStore(); }

    static bool says(const AmbrelStore& store, const QString& words) {
        return store.dataFolderNotice().value_or(QString()).contains(words);
    }

private slots:
    void init() {
        m_data = std::make_unique<DataFolderFixture>();
        writeOneTaskDataFile(dataFile());
    }

    void removedAndBroughtBackIsReadAgain_data() {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("bringBack");
        // %1 the folder, %2 the returning version.
        QTest::newRow("folder deleted, then made again with the file")
            << QStringLiteral("rm -rf '%1'")
            << QStringLiteral("mkdir '%1' && cp '%2' '%1/.tmp' && mv '%1/.tmp' '%1/ambrel-v1.json'");
        QTest::newRow("folder moved away, then moved back")
            << QStringLiteral("mv '%1' '%1.away'")
            << QStringLiteral("cp '%2' '%1.away/ambrel-v1.json' && mv '%1.away' '%1'");
        QTest::newRow("file deleted, then put back")
            << QStringLiteral("rm '%1/ambrel-v1.json'") << QStringLiteral("cp '%2' '%1/ambrel-v1.json'");
    }
    void removedAndBroughtBackIsReadAgain() {
        QFETCH(QString, remove);
        QFETCH(QString, bringBack);
        auto store = liveStore();
        QVERIFY(!store->runsInMemory());
        const QString other = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());

        runElsewhere(remove.arg(m_data->folder));
        QTRY_VERIFY_WITH_TIMEOUT(says(*store, missingWords), 10000);
        QVERIFY2(says(*store, dataFile()), qPrintable(store->dataFolderNotice().value_or(QString())));
        QCOMPARE(sortedTitles(store->tasks()), QStringList{QStringLiteral("Renew the passport")});

        runElsewhere(bringBack.arg(m_data->folder, other));
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 15000);
        QCOMPARE(sortedTitles(store->tasks()),
                 (QStringList{QStringLiteral("Call the landlord"), QStringLiteral("Renew the passport")}));
        QCOMPARE(store->dataFolderNotice(), std::nullopt);

        // Watched again: the next version at the path is seen too.
        const QString next = m_data->otherVersionWithOneMoreTodo(QStringLiteral("Water the plants"));
        runElsewhere(QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'").arg(next, dataFile()));
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 3, 15000);
    }

    // Not brought back: the next change writes the file again and the notice
    // goes; a run that ends first writes it then.
    void removedFolderIsWrittenAgain_data() {
        QTest::addColumn<bool>("changeFirst");
        QTest::newRow("by the next change") << true;
        QTest::newRow("at the end of the run") << false;
    }
    void removedFolderIsWrittenAgain() {
        QFETCH(bool, changeFirst);
        auto store = liveStore();
        runElsewhere(QStringLiteral("rm -rf '%1'").arg(m_data->folder));
        QTRY_VERIFY_WITH_TIMEOUT(says(*store, missingWords), 10000);
        if (changeFirst) {
            store->setComposerText(QStringLiteral("Book the photo appointment"));
            store->submitCapture();
            QTRY_VERIFY(QFileInfo::exists(dataFile()));
            QTRY_COMPARE(store->dataFolderNotice(), std::nullopt);
            QCOMPARE(FileAmbrelRepository(dataFile()).fetchCaptures().size(), 1);
        }
        store.reset();
        QCOMPARE(sortedTitles(FileAmbrelRepository(dataFile()).fetchTasks()),
                 QStringList{QStringLiteral("Renew the passport")});
    }
};

QTEST_MAIN(tst_AmbrelStoreDataFolderReturn)
#include "tst_AmbrelStoreDataFolderReturn.moc"
