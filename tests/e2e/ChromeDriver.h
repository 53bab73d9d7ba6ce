#pragma once
// A chromedriver process and one browser session, driven over its HTTP +
// JSON protocol (W3C WebDriver): just what the extension test needs.

#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>

class ChromeDriver {
public:
    ~ChromeDriver();

    // Starts chromedriver with the environment given (which the browser and
    // its native-messaging hosts inherit); returns an error text, empty on success.
    QString start(const QString& program, const QProcessEnvironment& environment);
    QString openSession(const QString& browser, const QStringList& browserArguments);
    void quit();

    QJsonValue navigate(const QString& url);
    QJsonValue execute(const QString& script, const QJsonArray& arguments);
    // Runs a script whose last argument is the callback that ends it.
    QJsonValue executeAsync(const QString& script, const QJsonArray& arguments);

    QString lastError() const { return m_lastError; }

private:
    QJsonValue command(const QByteArray& method, const QString& path, const QJsonObject& body = {});

    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    QString m_session;
    QString m_lastError;
};
