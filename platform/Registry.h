#pragma once
// A small key-value store with the registry's semantics for what the program
// needs: open (or create) a key under the current user's root, write a
// string value, close. On Linux the keys live in an INI file in the user's
// configuration folder (registry.ini, Qt's INI form, read as plain keys and
// values only), under one section for the user's root; a Windows build
// would put the real registry behind the same class.

#include <QString>

#include <memory>


namespace korvani {

class SettingsFile;

class TRegistry {
public:
    TRegistry();  // rooted at the current user's keys, full access
    ~TRegistry(); // closes an open key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens `key` ("A\\B\\C"), creating it when `canCreate`; false when it can
    // neither be opened nor created.
    bool OpenKey(const QString& key, bool canCreate);
    // Writes a string value of the open key; the empty name is the key's
    // default value. Raises "Failed to set data for 'NAME'" when it cannot.
    void WriteString(const QString& name, const QString& value);
    // Reads a string value of the open key; empty when it is missing.
    QString ReadString(const QString& name) const;
    void CloseKey();

    // Where the keys are kept.
    static QString StoragePath();

private:
    std::unique_ptr<SettingsFile> m_store;
    QString m_group;
};

} // namespace korvani
