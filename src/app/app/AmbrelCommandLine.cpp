/*
 * Two passes over the argument list turn it into a Request for the caller to carry out; nothing
 * here prints or exits. answerFirst looks only for help and version, and check refuses the first
 * argument outside knownOptions. Both skip the first entry as the program's name and otherwise
 * return a default Request, which means run.
 */
#include "app/AmbrelCommandLine.h"

#include "language/Localization.h"

#include <QFileInfo>

#ifndef AMBREL_VERSION
// A build that defines this must pass a quoted string literal, because answerFirst joins it to its
// neighbours at compile time.
#define AMBREL_VERSION "0"
#endif

namespace AmbrelCommandLine {

namespace {

// The help and version options are absent, so check refuses them unless answerFirst has dealt with
// them before. A new option also needs its line in usage, which is written by hand.
const QStringList knownOptions{
    QStringLiteral("--synthetic-home"), QStringLiteral("--synthetic-empty"), QStringLiteral("--reminder-qa"),
    QStringLiteral("--qa-light"),       QStringLiteral("--qa-dark"),
};

// A path is cut to its file name, so "/usr/bin/ambrel" gives "ambrel"; an empty list or empty name
// takes the fallback.
QString programName(const QStringList& arguments) {
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("ambrel") : name;
}

QString usage(const QString& program) {
    return L(QStringLiteral("用法：%@ [选项]\n"
                            "\n"
                            "Ambrel：一个人的项目与待办规划。\n"
                            "\n"
                            "选项：\n"
                            "  -h, --help            显示本帮助并退出\n"
                            "      --version         显示版本并退出\n"
                            "      --synthetic-home  在演示数据上启动，不读写你自己的数据\n"
                            "      --synthetic-empty 在空的演示数据上启动\n"
                            "      --qa-light        演示时使用浅色外观\n"
                            "      --qa-dark         演示时使用深色外观\n"
                            "      --reminder-qa     演示时也发出提醒\n"
                            "\n"
                            "数据文件：$XDG_DATA_HOME/Ambrel/ambrel-v1.json（默认 ~/.local/share/Ambrel）"),
             {program}) +
           u'\n';
}

} // namespace

Request answerFirst(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        // Words after a bare "--" are not read as options here: "ambrel -- --help" yields run.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {Action::help, usage(programName(arguments)), 0};
        if (argument == QLatin1String("--version"))
            return {Action::version, QStringLiteral("Ambrel " AMBREL_VERSION "\n"), 0};
    }
    return {};
}

Request check(const QStringList& arguments) {
    const QString program = programName(arguments);
    for (const QString& argument : arguments.mid(1)) {
        // The whole argument must match, so "--qa-light=1" is refused.
        if (knownOptions.contains(argument))
            continue;
        // Only the leading dash picks the wording: "--foo" is an unknown option, "notes.txt" a
        // surplus argument.
        const QString reason = argument.startsWith(u'-')
                                   ? L(QStringLiteral("%@：未知选项“%@”"), {program, argument})
                                   : L(QStringLiteral("%@：多余的参数“%@”"), {program, argument});
        return {Action::refuse,
                reason + u'\n' + L(QStringLiteral("运行“%@ --help”查看可用的选项。"), {program}) + u'\n', 2};
    }
    return {};
}

} // namespace AmbrelCommandLine
