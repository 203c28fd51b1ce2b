#include "ArgumentArea.h"

#include "Letters.h"
#include "OracleText.h"
#include "VantrelMainUnit.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>

bool HideCommandLinePasswords(int argc, char** argv)
{
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // The parameter as the command line is read: the key before the
        // first "=", the value after it, unquoted.
        const QString line = QString::fromLocal8Bit(arg).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || plat::upperCaseAZ(line.left(equals)) != QLatin1String("USERID"))
            continue;
        const QString given = line.mid(equals + 1);
        const QString value = TReportForm::UnquoteParameter(given);
        QString user, password, mode, database;
        if (!ParseConnectString(value, user, password, mode, database) || password.isEmpty())
            continue;
        // The password follows the first "/" outside double quotes that
        // comes before any "@", as the connect string is read.
        char* from = std::strchr(arg, '=') + 1;
        // A value in quotes keeps them: only what lies between is looked at.
        char* limit = from + std::strlen(from);
        if (value.size() != given.size()) {
            limit = std::strrchr(from, char(given.back().unicode()));
            ++from;
        }
        char* start = nullptr;
        bool quoted = false;
        for (; from < limit && !start; ++from) {
            if (*from == '"')
                quoted = !quoted;
            else if (!quoted && *from == '@')
                break;
            else if (!quoted && *from == '/')
                start = from + 1;
        }
        if (!start)
            continue;
        // It ends at the next "@" outside quotes; without one it is as long
        // as the password read (the rest may be " as " and a mode), or, for
        // bytes that are no text, it takes the rest of the argument.
        size_t length = 0;
        const size_t room = size_t(limit - start);
        while (length < room && (quoted || start[length] != '@')) {
            if (start[length] == '"')
                quoted = !quoted;
            ++length;
        }
        if (length == room) {
            const QByteArray rest(start, qsizetype(length));
            if (QString::fromLocal8Bit(rest).toLocal8Bit() == rest)
                length = std::min(length, size_t(password.toLocal8Bit().size()));
        }
        const size_t oldEnd = std::strlen(arg);
        const size_t stars = std::min<size_t>(3, length);
        std::memset(start, '*', stars);
        std::memmove(start + stars, start + length, std::strlen(start + length) + 1);
        const size_t newEnd = std::strlen(arg);
        std::memset(arg + newEnd, 0, oldEnd - newEnd);
        hidden = true;
    }
    return hidden;
}

