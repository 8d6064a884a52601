// Credential labels in the other languages a Chinese or English user mixes
// in: French, German, Spanish, Italian, Portuguese, Russian, Japanese (kana
// and romaji) and Korean, with their abbreviations, and the door, gate and
// locker codes said in them. They join the English and Chinese words, so a
// label is read in every syntax those are (keys, "x: y", next-line values).
// Read on the folded form: lower case, "ß" as "ss", full-width kana as kana.
#include "engines/memoryfilter/MemoryFilterRules.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

QString otherLanguageStrongWords() {
    return u"(?<![a-z])(?:"
           // French.
           u"mots?[ _-]de[ _-]passe|digicode|phrases? (?:de passe|secr[eè]te)|cl[eé]s? (?:priv[eé]e|api)|"
           u"code (?:d'acc[eè]s|confidentiel|(?:de (?:la |l')?|du |d')?(?:porte|portail|entr[eé]e|immeuble|"
           u"cadenas|casier|coffre(?:-fort)?|alarme|garage|bo[iî]te (?:à|a) cl[eé]s))|"
           // German.
           u"passw[o0]rt(?:e|es)?|kennw[o0]rt(?:e|es)?|kennw\\.|zugangsdaten|anmeldedaten|zugangscodes?|"
           u"geheimzahl|geheimcode|"
           u"(?:haust[uü]r|t[uü]r|tor|garagen|schliessfach|spind|tresor|schloss|alarm)(?:code|pin|kombination)|"
           // Spanish.
           u"contrase[nñ]as?|credenciales|c[oó]digo (?:de acceso|secreto|(?:de (?:la |el )?|del |de l')?"
           u"(?:puerta|port[oó]n|portal|entrada|taquilla|casillero|candado|caja fuerte|alarma|garaje))|"
           // Italian.
           u"parola d'ordine|credenziali|codice (?:segreto|d'accesso|di accesso|(?:della |del |dell'|dello )?"
           u"(?:porta|portone|cancello|armadietto|lucchetto|cassaforte|allarme|garage|ingresso|citofono))|"
           // Portuguese.
           u"senhas?|palavras?[ -]passe|credenciais|c[oó]digo (?:(?:da |do )?"
           u"(?:porta|port[aã]o|arm[aá]rio|cadeado|cofre|garagem|alarme|interfone))|"
           // Japanese in romaji.
           u"pasuwa-?do|pasuwaado|pasuw[aā]do|ansh(?:ou|o|ō) ?bang(?:ou|o|ō)"
           u")(?![a-z])|"
           // Russian.
           u"(?<![а-яё])(?:парол[ьяеию]\\w*|учётн\\w* данн\\w*|учетн\\w* данн\\w*|пин-?код\\w*|"
           u"(?:секретн|закрыт|приватн)\\w* ключ\\w*|кодов\\w* слов\\w*|"
           u"код\\w* (?:от |для )?(?:двер\\w*|домофон\\w*|подъезд\\w*|калитк\\w*|ворот\\w*|шкафчик\\w*|"
           u"сейф\\w*|замк\\w*|сигнализаци\\w*|гараж\\w*))|"
           // Japanese.
           u"パスワード|パスコード|暗証番号|暗証|秘密鍵|合言葉|認証情報|ログイン情報|"
           u"(?:ドア|門|玄関|ロッカー|金庫|オートロック)の?(?:コード|番号|暗証)|"
           // Korean: 암호 alone, not 암호화 (encryption).
           u"비밀번호|비번|패스워드|암호(?!화)|비밀키|개인키|"
           u"(?:현관|공동현관|도어락|사물함|금고|대문)\\s?(?:번호|비밀번호|비번|코드)"_s;
}

// Everyday words of those languages that are a label only with a value
// beside them: user names, logins, "clave" (also "key" as in "palabra
// clave"), abbreviations such as "mdp" and "psw".
QString otherLanguageWeakWords() {
    return u"(?<![a-z0-9])(?:mdp|psw|pswd|passw|identifiants?|nom d'utilisateur|utilisateur|"
           u"benutzer(?:name)?|anmeldename|clave|usuario|nombre de usuario|utente|nome utente|usu[aá]rio|"
           u"utilizador)(?![a-z])|"
           u"(?<![а-яё])(?:логин|пин|имя пользователя)(?![а-яё])|"
           u"ログイン|ユーザー?名|ユーザー?id|(?<![ァ-ヺ])パス(?![ァ-ヺー])|아이디|도어락|인증번호"_s;
}

// "Is" in those languages, for a value after a label: «le code … est 4B719»,
// "das Kennwort lautet …".
QString otherLanguageCopulas() {
    return u"est|ist|lautet|es|era|è|é|это|は|은|는"_s;
}

} // namespace MemoryCredentialFilter::Rules
