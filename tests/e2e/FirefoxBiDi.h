#pragma once
// A headless Firefox and one WebDriver BiDi session on it: JSON commands over
// a websocket, which Firefox serves itself (no geckodriver). The websocket
// client is the few lines a client needs: the upgrade, masked text frames
// out, whole messages in.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTcpSocket>

class FirefoxBiDi {
public:
    ~FirefoxBiDi();

    // Starts the browser on the profile folder with the environment given
    // (which its native-messaging hosts inherit) and opens a session;
    // returns an error text, empty on success.
    QString start(const QString& program, const QString& profile, const QProcessEnvironment& environment);
    void quit();

    // The id Firefox gives the unpacked extension in the folder, empty on failure.
    QString installExtension(const QString& folder);
    // Loads the address in the session's tab and waits until its document is complete.
    bool navigate(const QString& url);
    // Evaluates the expression in the tab, waiting for a promise it returns;
    // the result's value, or an undefined value (see lastError()).
    QJsonValue evaluate(const QString& expression);

    QString lastError() const { return m_lastError; }

private:
    QJsonObject command(const QString& method, const QJsonObject& params);
    bool sendFrame(quint8 opcode, const QByteArray& payload);
    // The next whole text message, answering pings on the way; empty on a timeout or close.
    QByteArray nextMessage();
    bool waitForBytes(qsizetype count);

    QProcess m_process;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QString m_context;
    int m_lastId = 0;
    QString m_lastError;
};
