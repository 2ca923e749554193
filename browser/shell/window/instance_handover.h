#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace kelbo::shell {

// One browser per data folder. The running one listens on a local socket
// beside its data; a second start on the same folder hands it the addresses
// it was started with and ends instead of writing beside it.

// The socket of the browser running on `dataFolder`: in the folder itself,
// or, when that path is too long for a socket, in the runtime folder under a
// name made from the data folder's.
QString InstanceSocketPath(const QString& dataFolder);

// The addresses on the command line (Qt has taken its own options): local
// files as file addresses; schemes other than web and file ones are dropped.
QStringList AddressesFromArguments(const QStringList& arguments);

// Hands `addresses` to the browser listening at `socketPath`; false when none
// of this user's took them within `wait` (it may still be starting: the
// connection is tried again meanwhile).
bool HandOverTo(const QString& socketPath, const QStringList& addresses,
                std::chrono::milliseconds wait);

// The running browser's end: takes hand-overs from this user's processes only.
class TInstanceServer : public QObject {
    Q_OBJECT
  public:
    // Listens at `socketPath`; what is there already (a socket left by a
    // crashed run, as this process holds the data folder) is removed.
    TInstanceServer(const QString& socketPath, QObject* parent);
    bool Listening() const;

  signals:
    void AddressesHandedOver(const QStringList& addresses);

  private:
    void Take(QLocalSocket* connection);

    QLocalServer* server_;
};

}  // namespace kelbo::shell
