/*
 * Runs a rosmaster child process and ties the ROS client of the calling process to it. start()
 * chooses a port, sets the environment, launches the master, initialises the client, waits for an
 * answer and only then starts the node; the environment comes first because ros::init and the
 * child both read it. restart() keeps the port, so the address the client knows stays right.
 * stop() ends the node before the master, while there is still one to unregister from.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QThread>

#include <ros/ros.h>

namespace zelmar::test {

// A ROS master of the test's own on a free port of 127.0.0.1, stopped with
// the object. start() also points this process at it and calls ros::init.
class RosTestMaster {
public:
    ~RosTestMaster() { stop(); }

    // On failure error holds the reason, and a master already launched runs on until stop() or the
    // destructor.
    bool start(const QString& logDirectory, QString& error)
    {
        _port = freePort();
        if (_port <= 0) {
            error = "no free local port";
            return false;
        }
        const QString uri = QString("http://127.0.0.1:%1").arg(_port);
        qputenv("ROS_MASTER_URI", uri.toLatin1());
        qputenv("ROS_IP", "127.0.0.1");
        qputenv("ROS_HOSTNAME", "127.0.0.1");
        // Absolute paths, since a relative one would depend on the working directory of whoever
        // reads it.
        qputenv("ROS_LOG_DIR", QDir(logDirectory).absolutePath().toLatin1());
        qputenv("ROS_HOME", QDir(logDirectory).absolutePath().toLatin1());
        if (!launch(error))
            return false;
        int argc = 1;
        char name[] = "zelmar_test";
        char* argv[] = {name, nullptr};
        // ros::init is called once in a process. AnonymousName makes the node name unique, and
        // NoSigintHandler leaves the interrupt signal to the test program.
        if (!::ros::isInitialized())
            ::ros::init(argc, argv, "zelmar_test", ::ros::init_options::NoSigintHandler |
                                                       ::ros::init_options::AnonymousName);
        if (!waitForAnswer(error))
            return false;
        ::ros::start();
        return true;
    }

    // Kills the master (as a crash would) and starts a new one on the same
    // port, which knows nothing of the nodes registered with the first.
    bool restart(QString& error)
    {
        _master.kill();
        // The old process must be gone first: QProcess does not start a second one while the first
        // runs, and the port has to be released.
        _master.waitForFinished(5000);
        return launch(error) && waitForAnswer(error);
    }

    void stop()
    {
        if (::ros::isStarted())
            ::ros::shutdown();
        // Makes a second stop(), or one without a start(), harmless to the process.
        if (_master.state() == QProcess::NotRunning)
            return;
        _master.terminate();
        if (!_master.waitForFinished(5000)) {
            _master.kill();
            _master.waitForFinished(5000);
        }
    }

    // 0 before start(), -1 when no port was found.
    int port() const { return _port; }

private:
    bool launch(QString& error)
    {
        // The master's errors appear among the test's own; its standard output is dropped.
        _master.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _master.setStandardOutputFile(QProcess::nullDevice());
        // Debian's interpreter: the master's modules are Debian's.
        _master.start("/usr/bin/python3", {"/usr/bin/rosmaster", "--core", "-p", QString::number(_port)});
        if (!_master.waitForStarted(10000)) {
            error = "the master did not start: " + _master.errorString();
            return false;
        }
        return true;
    }

    bool waitForAnswer(QString& error)
    {
        QElapsedTimer clock;
        clock.start();
        while (!::ros::master::check()) {
            // A master that has exited ends the wait at once instead of using up the 15 seconds.
            if (clock.elapsed() > 15000 || _master.state() != QProcess::Running) {
                error = "the master does not answer";
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

    // Binding to port 0 lets the kernel choose, and getsockname() tells which port it took. The
    // socket is closed before returning so that the master can bind the port itself.
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    QProcess _master;
    int _port = 0;
};

} // namespace zelmar::test
