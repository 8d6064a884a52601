// Passwords in command lines and connection strings.
#include "engines/memoryfilter/MemoryCredentialFilter.h"

#include "engines/memoryfilter/MemoryFilterRules.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

namespace MemoryCredentialFilter::Rules {

// Connection strings people paste without the parts a URL has: the driver
// form "user:pass@tcp(host)/db", the bare "user:pass@host", Oracle's
// "scott/tiger@ORCL".
bool holdsConnectionString(const QString& f) {
    static const IcuRegex colonForm(u"(?<![\\w.:/@-])([\\w.-]+):([^\\s/@:]{2,})@"
                                    u"(?:tcp|unix|[a-z0-9-]+(?:\\.[a-z0-9-]+)*)(?::[0-9]+)?(?:[/(\\s]|$)"_s);
    for (const IcuMatch& m : colonForm.allMatches(f)) {
        static const IcuRegex notUser(
            u"^(?:mailto|email|e-mail|mail|from|to|cc|tel|sip|xmpp|author|contact)$"_s);
        if (!notUser.test(m.group(1)))
            return true;
    }
    // A .pgpass line: host:port:database:user:password.
    static const IcuRegex pgpass(u"^\\s*[\\w.-]+:(?:[0-9]+|\\*):[\\w*-]+:[\\w*.-]+:\\S+\\s*$"_s);
    if (pgpass.test(f))
        return true;
    static const IcuRegex slashForm(u"(?<![\\w.:/@~-])[a-z][\\w$.-]*/([^\\s/@]{3,})@"
                                    u"(?://)?([\\w.-]+)(?::[0-9]+)?(?:/[\\w.]+)?(?![\\w@/])"_s);
    static const IcuRegex versionLike(u"^(?:v?[0-9][\\w.-]*|latest|next|main|master|stable|head)$"_s);
    for (const IcuMatch& m : slashForm.allMatches(f))
        if (!versionLike.test(m.group(2)))
            return true;
    return false;
}

// A password after a command's option and a space: "docker login -u kai -p
// X", "sqlcmd -S db -U sa -P X", "redis-cli -a X", "--password X". A port
// ("-p 8080:80"), a flag ("rsync -P src/") or a word of the sentence
// ("-p asks for it") is no password.
bool holdsSpacedOptionPassword(const QString& line) {
    static const IcuRegex option(
        u"(?<![\\w-])(-p|-P|-pw|-a|-k|--pass|--passwd|--password|--pwd)[ \\t]+('[^']+'|\"[^\"]+\"|\\S+)(.*)$"_s);
    static const IcuRegex loginCommands(
        u"(?<![\\w-])(?:docker\\s+login|podman\\s+login|helm\\s+registry\\s+login|sqlcmd|bcp|osql|isql|"
        u"sqlplus|mysql|"
        u"mysqladmin|mysqldump|mariadb|mongo|mongosh|mongodump|psql|redis-cli|plink|pscp|az\\s+login|net\\s+"
        u"use|"
        u"smbclient|rabbitmqctl|influx|ldapsearch|keytool|openssl)(?![\\w-])"_s,
        IcuRegex::CaseInsensitive);
    for (const IcuMatch& m : option.allMatches(line)) {
        const QString flag = m.group(1);
        const QString value = m.group(2);
        if (value.startsWith(u'-'))
            continue;
        const bool quoted = value.startsWith(u'\'') || value.startsWith(u'"');
        // A port, also at the end of a quoted command ("rsync -e 'ssh -p 2222'").
        static const IcuRegex port(u"^[0-9]+(?::[0-9]+)*(?:/[a-z]+)?[\"']?$"_s);
        if (!quoted && port.test(value))
            continue;
        const bool loginCommand = loginCommands.test(line);
        if (flag == u"-a"_s && !line.contains(u"redis-cli"_s))
            continue;
        // openssl's "-k" takes the password as it is ("openssl enc … -k X");
        // elsewhere it is a flag ("curl -k").
        if (flag == u"-k"_s && !line.contains(u"openssl"_s, Qt::CaseInsensitive))
            continue;
        if (quoted && flag != u"-P"_s)
            return true;
        if (isPasswordLike(value))
            return true;
        if (!loginCommand || value.contains(u'/') || value.contains(u'\\'))
            continue;
        // Beside a login command: anything but a plain word of the sentence.
        bool marked = false;
        for (QChar c : value)
            marked = marked || c.isDigit() || c.isUpper() || isPasswordSymbol(c);
        if (marked || Text::isBlank(m.group(3)) || flag.startsWith(u"--"_s))
            return true;
    }
    return false;
}

// A password glued to a command's option, as mysql takes it: "-pRootPass123",
// "-p'secret'"; not "-pthread" or a port such as "-p8080:80".
bool holdsGluedPassword(const QString& line) {
    static const IcuRegex option(
        u"(?<![A-Za-z0-9_-])-p(?:'[^']+'|\"[^\"]+\"|"
        u"(?![0-9]+(?::[0-9]+)*(?:/[a-z]+)?(?:\\s|$))(?=\\S*[A-Z0-9!@#$%^&*])\\S{3,})"_s);
    return option.test(line);
}

// A secure string made from plain text: PowerShell's ConvertTo-SecureString
// with the text written out, not read from a variable or a prompt.
bool holdsPlainSecureString(const QString& f) {
    static const IcuRegex plain(u"convertto-securestring\\s+(?:-string\\s+)?(?:\"[^\"]+\"|'[^']+')"_s);
    return plain.test(f);
}

// A user and a password after a user option, as FTP clients take them
// ("lftp -u kai,S3cret"). Beside other commands the second part must look
// like a password: "ps -u root,www-data" lists two users.
bool holdsCommaLogin(const QString& line) {
    static const IcuRegex option(u"(?<![\\w-])(?:-u|--user)[ =]+[^\\s,:]+,(\\S+)"_s);
    static const IcuRegex ftpClients(
        u"(?<![\\w-])(?:lftp|ncftp\\w*|ftp|sftp|curlftpfs|wget|curl)(?![\\w-])"_s, IcuRegex::CaseInsensitive);
    for (const IcuMatch& m : option.allMatches(line))
        if (ftpClients.test(line) || isPasswordLike(m.group(1)))
            return true;
    return false;
}

// Commands that reach another machine the way ssh does: their `user@host`
// is a destination, their -p or -P a port.
bool isSshLikeCommand(const QString& f) {
    static const IcuRegex commands(
        u"(?<![\\w-])(?:ssh|scp|sftp|rsync|mosh|sshfs|autossh|ssh-copy-id)(?![\\w-])"_s);
    return commands.test(f);
}

bool isRemoteDestination(QStringView token) {
    static const IcuRegex destination(u"^[a-z_][\\w.-]*@[a-z0-9][\\w.-]*[a-z][\\w.-]*(?::\\S*)?$"_s,
                                      IcuRegex::CaseInsensitive);
    return destination.test(token);
}

// A password given to a chat service's bot: IRC's "/msg NickServ IDENTIFY
// nick password", "/ns identify …", a bouncer's "/quote PASS …", "/oper name
// password" and their kin.
bool holdsChatServiceLogin(const QString& f) {
    static const IcuRegex command(
        u"(?<![\\w/])/(?:msg|m|query|privmsg)\\s+(?:nickserv|chanserv|authserv|hostserv|userserv|q@cserve\\S*|"
        u"x@channels\\S*|q|x)\\s+(?:identify|id|auth|login|register|ghost|recover|regain|release|"
        u"set\\s+password)\\s+\\S+|"
        u"(?<![\\w/])/(?:ns|nickserv|cs|chanserv|as|authserv)\\s+(?:identify|id|auth|login|register|ghost|"
        u"recover|regain|release|set\\s+password)\\s+\\S+|"
        u"(?<![\\w/])/(?:quote|raw)\\s+pass\\s+\\S+|(?<![\\w/])/(?:oper|pass)\\s+\\S+|"
        u"(?<![a-z])nickserv\\W{0,3}(?:identify|auth|login)\\s+\\S+|"
        u"(?<![\\w/])/login\\s+\\S+\\s+\\S+"_s);
    return command.test(f);
}

// SQL that sets a password: "CREATE USER … IDENTIFIED BY 'x'", "ALTER USER
// … IDENTIFIED WITH mysql_native_password BY \"x\"". A placeholder in its place
// ("IDENTIFIED BY <password>") has been read as "⋯" by then.
bool holdsSqlPassword(const QString& f) {
    static const IcuRegex identified(
        u"(?<![a-z])identified\\s+(?:with\\s+\\S+\\s+)?by\\s+(?:password\\s+)?('[^']+'|\"[^\"]+\"|[^\\s;]+)(.*)$"_s);
    // Unquoted, as Oracle takes it ("IDENTIFIED BY tiger;"), only where the
    // statement ends: "IDENTIFIED BY takes the password in quotes" is prose.
    static const IcuRegex statementEnd(u"^\\s*(?:;.*)?$"_s);
    for (const IcuMatch& m : identified.allMatches(f)) {
        const QString value = strippedToken(m.group(1));
        if (value.isEmpty() || isStandIn(value) || value.contains(QChar(0x22EF)))
            continue;
        const bool quoted = m.group(1).startsWith(u'\'') || m.group(1).startsWith(u'"');
        if (quoted || statementEnd.test(m.group(2)) || isPasswordLike(value))
            return true;
    }
    return false;
}

} // namespace MemoryCredentialFilter::Rules
