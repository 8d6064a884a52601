/*
 * Checks a review of a period, from draft to confirmed, through validation, JSON and equality. The
 * builder draft() gives the smallest passing review, and confirmed() fills it in, with number,
 * text, array, object, boolean and null values in its three free-form bodies. Validation rows
 * start from a draft and break chosen rules, and rows that break two fix which one is reported.
 * The later tests turn to the bodies: they must be present even when empty, may hold explicit
 * nulls, and refuse excessive nesting and numbers that JSON cannot express.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelReview.h"

#include <QJsonArray>
#include <functional>
#include <limits>

using namespace DomainTest;
using ReviewChange = std::function<void(AmbrelReview&)>;
Q_DECLARE_METATYPE(ReviewChange)

class TestAmbrelReview : public QObject {
    Q_OBJECT

    using V = JSONValue;

    // A new id comes with each call, so a test that compares a decoded review with its source has
    // to keep one draft in a variable.
    static AmbrelReview draft() {
        const QDateTime t = at("2026-05-08T08:00:00Z");
        return AmbrelReview(uuid(1), std::nullopt, ReviewScope::weekly, at("2026-05-01T00:00:00Z"),
                            at("2026-05-08T00:00:00Z"), std::nullopt, t, t);
    }

    static AmbrelReview confirmed() {
        AmbrelReview r = draft();
        // These assignments depend on each other: the cycle scope demands a cycleID, and the
        // confirmed status demands confirmedAt. Dropping one of a pair makes the review fail
        // validation.
        r.cycleID = uuid(2);
        r.scope = ReviewScope::cycle;
        r.status = ReviewStatus::confirmed;
        r.facts = {{"done", V::number(12)}, {"list", V::array({V::string("a"), V::null()})}};
        r.aiDraft = {{"summary", V::string("不错")}, {"nested", V::object({{"ok", V::boolean(true)}})}};
        r.confirmedContent = {{"summary", V::string("很好")}, {"empty", V::null()}};
        r.confirmedAt = at("2026-05-08T09:00:00Z");
        r.version = 4;
        return r;
    }

private slots:
    void constructorDefaults() {
        const AmbrelReview r = draft();
        QCOMPARE(r.status, ReviewStatus::draft);
        // An empty confirmedContent is part of being a valid draft, as the rows on confirmation
        // show.
        QVERIFY(r.facts.empty() && r.aiDraft.empty() && r.confirmedContent.empty());
        QCOMPARE(r.version, 1);
        QVERIFY(r.id != draft().id);
    }

    void validationFollowsRuleOrder_data() {
        QTest::addColumn<ReviewChange>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("draft") << ReviewChange([](AmbrelReview&) {}) << "valid";
        QTest::newRow("confirmed") << ReviewChange([](AmbrelReview& r) { r = confirmed(); }) << "valid";
        // The period may have zero length; one second less, in the next row, is already an error.
        QTest::newRow("end at start")
            << ReviewChange([](AmbrelReview& r) { r.periodEnd = r.periodStart; }) << "valid";
        QTest::newRow("end before start")
            << ReviewChange([](AmbrelReview& r) { r.periodEnd = r.periodStart.addSecs(-1); })
            << "invalidReviewPeriod";
        QTest::newRow("period before version") << ReviewChange([](AmbrelReview& r) {
            r.periodEnd = r.periodStart.addSecs(-1);
            r.version = 0;
        }) << "invalidReviewPeriod";
        QTest::newRow("version 0") << ReviewChange([](AmbrelReview& r) { r.version = 0; })
                                   << "invalidVersion";
        QTest::newRow("cycle review without cycle")
            << ReviewChange([](AmbrelReview& r) { r.scope = ReviewScope::cycle; }) << "reviewCycleRequired";
        // The cycle rule works in one direction: the cycle scope needs a cycleID, but a weekly
        // review may carry one as well.
        QTest::newRow("weekly review with cycle")
            << ReviewChange([](AmbrelReview& r) { r.cycleID = uuid(2); }) << "valid";
        QTest::newRow("confirmed without time")
            << ReviewChange([](AmbrelReview& r) { r.status = ReviewStatus::confirmed; })
            << "reviewConfirmationMismatch";
        // Confirmation is tied to the time and not to the content, so a confirmed review with an
        // empty confirmedContent passes.
        QTest::newRow("confirmed, empty content") << ReviewChange([](AmbrelReview& r) {
            r.status = ReviewStatus::confirmed;
            r.confirmedAt = r.createdAt;
        }) << "valid";
        QTest::newRow("draft with time") << ReviewChange([](AmbrelReview& r) { r.confirmedAt = r.createdAt; })
                                         << "reviewConfirmationMismatch";
        // A key that holds null still makes the body non-empty, and a draft may not have confirmed
        // content.
        QTest::newRow("draft with null content") << ReviewChange([](AmbrelReview& r) {
            r.confirmedContent = {{"x", V::null()}};
        }) << "reviewConfirmationMismatch";
        QTest::newRow("draft with facts and draft") << ReviewChange([](AmbrelReview& r) {
            r.facts = confirmed().facts;
            r.aiDraft = confirmed().aiDraft;
        }) << "valid";
        // The scope lacks its cycle and a draft carries a confirmation time; the missing cycle is
        // reported first.
        QTest::newRow("cycle rule before confirmation") << ReviewChange([](AmbrelReview& r) {
            r.scope = ReviewScope::cycle;
            r.confirmedAt = r.createdAt;
        }) << "reviewCycleRequired";
    }
    void validationFollowsRuleOrder() {
        QFETCH(ReviewChange, change);
        QFETCH(QString, expected);
        AmbrelReview review = draft();
        change(review);
        QCOMPARE(outcome(review), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<AmbrelReview>("review");
        QTest::newRow("every optional present, filled bodies") << confirmed();
        QTest::newRow("every optional absent, empty bodies") << draft();
    }
    void roundTrip() {
        QFETCH(AmbrelReview, review);
        const AmbrelReview back = throughJson(review);
        QVERIFY(back == review);
        // Comparing the JSON as well checks that a second encoding gives the same keys and values,
        // independently of the review's own equality.
        QCOMPARE(back.toJson(), review.toJson());
    }

    void emptyBodiesAreWrittenAsEmptyObjects() {
        const QJsonObject json = draft().toJson();
        QCOMPARE(json.size(), 12);
        for (const char* key : {"facts", "aiDraft", "confirmedContent"}) {
            QVERIFY(json.value(QLatin1String(key)).isObject());
            QVERIFY(json.value(QLatin1String(key)).toObject().isEmpty());
        }
        // Absent optionals leave no key behind, whereas empty bodies are written as {}.
        QVERIFY(!json.contains("cycleID") && !json.contains("confirmedAt"));
        // A missing key would read as undefined, for which isNull() is false, so this proves that
        // the null entry itself was written.
        QVERIFY(confirmed().toJson().value("confirmedContent").toObject().value("empty").isNull());
    }

    void nullConfirmationTimeReadsAsAbsent() {
        const AmbrelReview base = draft();
        const AmbrelReview read =
            AmbrelReview::fromJson(with(base.toJson(), "confirmedAt", QJsonValue::Null));
        QVERIFY(!read.confirmedAt);
        QVERIFY(read == base);
    }

    void decodingFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        for (const char* key :
             {"confirmedContent", "facts", "aiDraft", "status", "version", "scope", "periodEnd"})
            QTest::addRow("no %s", key) << QString::fromLatin1(key) << missing();
        QTest::newRow("facts an array") << "facts" << QJsonValue(QJsonArray{1});
        // Null stands for absence in an optional such as confirmedAt, but a required body does not
        // accept it.
        QTest::newRow("facts null") << "facts" << QJsonValue(QJsonValue::Null);
        QTest::newRow("unknown scope") << "scope" << QJsonValue("monthly");
        QTest::newRow("status Confirmed") << "status" << QJsonValue("Confirmed");
    }
    void decodingFails() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelReview::fromJson(with(draft().toJson(), key, value)));
    }

    void hostileNestingDoesNotDecode() {
        QByteArray deep;
        // The arrays alone reach maxDepth, and the objects around them add further levels, so the
        // limit is exceeded.
        for (int i = 0; i < JSONValue::maxDepth; ++i)
            deep += '[';
        for (int i = 0; i < JSONValue::maxDepth; ++i)
            deep += ']';
        QByteArray document = QJsonDocument(draft().toJson()).toJson(QJsonDocument::Compact);
        // The replacement relies on the compact format, which puts no space between the key and
        // the empty object. Were the text not found, the document would decode and the test would
        // fail.
        document.replace("\"facts\":{}", "\"facts\":{\"deep\":" + deep + "}");
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, AmbrelReview::fromJson(Json::parseObject(document)));
    }

    void nonFiniteContentIsNotWritten() {
        AmbrelReview r = confirmed();
        // Building the value succeeds; the error comes when the review is written, because JSON
        // has no form for NaN.
        r.aiDraft["score"] = V::number(std::numeric_limits<double>::quiet_NaN());
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, r.toJson());
    }

    void bodiesCompareAsJson() {
        const AmbrelReview a = confirmed();
        AmbrelReview b = a;
        b.facts["done"] = V::number(12.0);
        QVERIFY(a == b);
        b.facts["done"] = V::string("12");
        QVERIFY(!(a == b));
        b = a;
        // Removing a key whose value is null makes a difference: an absent entry and a null entry
        // are not equal.
        b.confirmedContent.erase("empty");
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelReview)
#include "tst_AmbrelReview.moc"
