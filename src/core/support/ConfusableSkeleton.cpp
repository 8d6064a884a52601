#include "ConfusableSkeleton.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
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

// What the skeleton keeps but the eye does not see: default-ignorable code
// points (U+200B, joiners, variation selectors) and a combining mark of no
// script of its own that compatibility composition could not join to its
// letter ("launch" + U+0301). A mark that composes ("Cafe" + U+0301 = "Café")
// stays, and so does a mark of a script (Devanagari, Thai, Hebrew).
icu::UnicodeString unseenRemoved(const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < input.length(); i = input.moveIndex32(i, 1)) {
        const UChar32 c = input.char32At(i);
        if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            stripped.append(c);
    }
    if (U_FAILURE(status))
        return stripped;
    const icu::UnicodeString composed = nfkc->normalize(stripped, status);
    if (U_FAILURE(status))
        return stripped;
    icu::UnicodeString out;
    for (int32_t i = 0; i < composed.length(); i = composed.moveIndex32(i, 1)) {
        const UChar32 c = composed.char32At(i);
        UErrorCode scriptStatus = U_ZERO_ERROR;
        const bool looseMark = u_charType(c) == U_NON_SPACING_MARK &&
                               uscript_getScript(c, &scriptStatus) == USCRIPT_INHERITED && U_SUCCESS(scriptStatus);
        // Compatibility folding can itself bring back an ignorable (U+FE0F).
        if (!looseMark && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            out.append(c);
    }
    return out;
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
    uspoof_getSkeletonUnicodeString(checker(), 0, unseenRemoved(input), skeleton, &status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(skeleton.getBuffer()), skeleton.length());
}

bool same(QStringView a, QStringView b) {
    return of(a) == of(b);
}

} // namespace ConfusableSkeleton
