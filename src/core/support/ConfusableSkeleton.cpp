#include "ConfusableSkeleton.h"

#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <QtGlobal>

namespace {

// Opened once; the skeleton call takes a const checker, which ICU allows from
// several threads at once.
const USpoofChecker* checker() {
    static const icu::LocalUSpoofCheckerPointer instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUSpoofCheckerPointer sc(uspoof_open(&status));
        if (U_FAILURE(status) || !sc.isValid())
            qFatal("ICU spoof checker unavailable: %s", u_errorName(status));
        return sc;
    }();
    return instance.getAlias();
}

} // namespace

namespace ConfusableSkeleton {

QString of(QStringView text) {
    if (text.isEmpty())
        return QString();
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    icu::UnicodeString skeleton;
    UErrorCode status = U_ZERO_ERROR;
    // The type argument has been ignored since ICU 58.
    uspoof_getSkeletonUnicodeString(checker(), 0, input, skeleton, &status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(skeleton.getBuffer()), skeleton.length());
}

bool same(QStringView a, QStringView b) {
    return of(a) == of(b);
}

} // namespace ConfusableSkeleton
