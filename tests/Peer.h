#pragma once
// Another process working in the same folder, as a second window or the
// command line would: a forked child with a Session of its own that runs
// one command at a time and answers each with "ok" or the error's message.

#include "operations/Operations.h"
#include "store/Error.h"

#include <QByteArray>
#include <QString>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace peer {

class Peer {
public:
    Peer()
    {
        signal(SIGPIPE, SIG_IGN); // a peer that died answers "(no answer)"
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
            std::_Exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        out_ = toChild[1];
        in_ = fdopen(fromChild[0], "r");
    }
    ~Peer()
    {
        if (pid_ > 0)
            ask("quit");
        close(out_);
        std::fclose(in_);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // Commands: "import FILE", "open" (the channel table, as a selection
    // before any Import does), "select ROW" (a click on satellite row ROW),
    // "number", "export FILE", "quit". The answer is "ok" or the message.
    QString ask(const QString &command)
    {
        if (pid_ <= 0)
            return QStringLiteral("(no answer)");
        const QByteArray line = command.toUtf8() + '\n';
        if (write(out_, line.constData(), size_t(line.size())) != line.size())
            return QStringLiteral("(no answer)");
        char buffer[4096];
        const QString answer = std::fgets(buffer, sizeof buffer, in_) ? QString::fromUtf8(buffer).trimmed()
                                                                      : QStringLiteral("(no answer)");
        if (command == QLatin1String("quit")) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return answer;
    }

    // Ends the process as a crash or a power switch would.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static void serve(int in, int out)
    {
        FILE *commands = fdopen(in, "r");
        std::optional<ops::Session> session(std::in_place);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, commands)) {
            const QString line = QString::fromUtf8(buffer).trimmed();
            const QString verb = line.section(QLatin1Char(' '), 0, 0);
            const QString arg = line.section(QLatin1Char(' '), 1);
            QString answer = QStringLiteral("ok");
            try {
                if (verb == QLatin1String("import")) {
                    ops::importFile(*session, arg);
                } else if (verb == QLatin1String("select")) {
                    session->table1.moveTo(arg.toInt());
                    ops::selectSatellite(*session);
                } else if (verb == QLatin1String("open")) {
                    session->table2.open();
                } else if (verb == QLatin1String("number")) {
                    ops::numberChannels(*session);
                } else if (verb == QLatin1String("export")) {
                    ops::exportFile(*session, arg);
                } else if (verb == QLatin1String("quit")) {
                    session.reset();
                    (void)!write(out, "ok\n", 3);
                    return;
                } else {
                    answer = QStringLiteral("unknown command");
                }
            } catch (const store::Failure &e) {
                answer = e.message();
            }
            const QByteArray reply = answer.simplified().toUtf8() + '\n';
            if (write(out, reply.constData(), size_t(reply.size())) != reply.size())
                return;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    FILE *in_ = nullptr;
};

} // namespace peer
