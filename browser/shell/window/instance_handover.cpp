/*
 * Keeps one browser per data folder through a local socket. InstanceSocketPath picks the socket's
 * path. A second start turns its command line into addresses with AddressesFromArguments and sends
 * them with HandOverTo. The running browser's TInstanceServer checks the peer, decodes the message
 * and emits the addresses. Both ends check that the peer runs as the same user before any message
 * goes either way. The framing is EncodeHandOver/DecodeHandOver, and the server answers
 * kHandOverTaken, which the sender waits for within its deadline.
 */
#include "browser/shell/window/instance_handover.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/logic/handover_message.h"
#include "common/platform.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// sun_path holds 108 bytes with its terminating zero.
constexpr qsizetype kMaxSocketPathBytes = 107;
// How long an accepted connection may stay open, whatever it has sent, before it is cut.
constexpr std::chrono::seconds kConnectionLimit{10};
// At most this many connections wait to be accepted.
constexpr int kMaxConnections = 8;

}  // namespace

QString InstanceSocketPath(const QString& dataFolder) {
    const QString inFolder = QDir(dataFolder).absoluteFilePath(QStringLiteral("kelbo.sock"));
    // For example, "<folder>/kelbo.sock" at 120 encoded bytes is over 107, so the runtime-folder
    // name is used instead.
    if (QFile::encodeName(inFolder).size() <= kMaxSocketPathBytes) return inFolder;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStringLiteral("/tmp");
    // The first 24 hex digits of the SHA-256 of the absolute folder path give a short name that is
    // the same on every start on that folder. The user id in the name keeps users apart when /tmp
    // is shared.
    const QByteArray name =
        QCryptographicHash::hash(QFile::encodeName(QDir(dataFolder).absolutePath()),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QStringLiteral("%1/kelbo-%2-%3.sock")
        .arg(runtime)
        .arg(::getuid())
        .arg(QString::fromLatin1(name));
}

QStringList AddressesFromArguments(const QStringList& arguments) {
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("file"), QStringLiteral("about")};
    QStringList addresses;
    for (const QString& argument : arguments) {
        // Empty arguments and anything starting with '-' are taken as options and skipped.
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        const QFileInfo file(argument);
        const QUrl url = !QUrl(argument).scheme().isEmpty() || !file.exists()
                             ? AddressToUrl(argument)
                             : QUrl::fromLocalFile(file.absoluteFilePath());
        if (!url.isValid() || !kSchemes.contains(url.scheme())) {
            qCWarning(lcBrowser) << "not an address to open:" << argument;
            continue;
        }
        // toEncoded gives percent-encoded ASCII, so reading it as Latin-1 loses nothing.
        addresses << QString::fromLatin1(url.toEncoded());
    }
    return addresses;
}

bool HandOverTo(const QString& socketPath, const QStringList& addresses,
                std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    // Retries every 100 ms until the deadline, so a browser still starting up can be reached. Each
    // connect waits only for the time that is left.
    while (true) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    // Another user's socket in a shared folder is never told where we go.
    if (!platform::PeerIsThisUser(socket.socketDescriptor())) return false;
    std::vector<std::string> list;
    for (const QString& address : addresses) list.push_back(address.toStdString());
    const std::string message = EncodeHandOver(list);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    QByteArray answer;
    // Reads until as many bytes as kHandOverTaken have arrived, each read asking only for the
    // missing count; running out of time gives false.
    while (answer.size() < static_cast<qsizetype>(kHandOverTaken.size())) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
        answer += socket.read(static_cast<qint64>(kHandOverTaken.size()) - answer.size());
    }
    // Only an exact match counts as taken.
    return answer.toStdString() == kHandOverTaken;
}

TInstanceServer::TInstanceServer(const QString& socketPath, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    // The socket file is made accessible to its owner only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxConnections);
    // Removes whatever is at the path first, so listen() does not fail on a socket left behind.
    QLocalServer::removeServer(socketPath);
    // On failure nothing is connected, and Listening() reports false.
    if (!server_->listen(socketPath)) {
        qCWarning(lcBrowser) << "a second start cannot reach this one:" << socketPath
                             << server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_->nextPendingConnection()) Take(connection);
    });
}

bool TInstanceServer::Listening() const { return server_->isListening(); }

void TInstanceServer::Take(QLocalSocket* connection) {
    // Parented to the server object so connections live no longer than it does.
    connection->setParent(this);
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (!platform::PeerIsThisUser(connection->socketDescriptor())) {
        qCWarning(lcBrowser) << "a hand-over from another user refused";
        connection->abort();
        connection->deleteLater();
        return;
    }
    // A peer that says nothing, or too much, is dropped.
    QTimer::singleShot(kConnectionLimit, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    // Caps what Qt buffers for this socket at one byte over MaxHandOverBytes().
    connection->setReadBufferSize(static_cast<qint64>(MaxHandOverBytes()) + 1);
    // Shared with the lambda so the bytes pile up across readyRead calls; the whole buffer is
    // decoded again each time until it is complete or invalid.
    auto received = std::make_shared<std::string>();
    connect(connection, &QLocalSocket::readyRead, this, [this, connection, received] {
        const QByteArray bytes = connection->readAll();
        received->append(bytes.constData(), static_cast<size_t>(bytes.size()));
        const HandOverReading reading = DecodeHandOver(*received);
        if (reading.state == HandOverReading::State::Incomplete) return;
        if (reading.state == HandOverReading::State::Invalid) {
            qCWarning(lcBrowser) << "a hand-over that is not one dropped";
            connection->abort();
            connection->deleteLater();
            return;
        }
        // disconnectFromServer waits for pending data to be written before closing, so the answer
        // goes out first. The disconnected signal then deletes the connection.
        connection->write(kHandOverTaken.data(), static_cast<qint64>(kHandOverTaken.size()));
        connection->disconnectFromServer();
        QStringList addresses;
        for (const std::string& address : reading.addresses) {
            addresses << QString::fromStdString(address);
        }
        emit AddressesHandedOver(addresses);
    });
}

}  // namespace kelbo::shell
