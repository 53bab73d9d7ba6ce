#pragma once
// Finds the transport once per process: the one built into the program (the
// tests and tools link it), else the module beside the executable
// (kTransportModuleName), loaded on the first call and never unloaded.

#include "web/TransferEngine.h"

#include <QString>

namespace korvani {

inline constexpr char kTransportModuleName[] = "korvani-transport.so";

// Null, with the reason logged and put in `failure`, when there is no usable
// transport. Thread-safe; the first call pays for the loading.
const TransportEntry* transportEntry(QString* failure);

// Loads the module at `path` and asks it for this interface version's entry:
// null, with the reason in `failure`, when it cannot. What transportEntry()
// does once with the module beside the executable.
const TransportEntry* loadTransportModule(const QByteArray& path, QString* failure);

// For a program that links the transport in: set before main() runs, by the
// built-in transport's own static initialiser.
void useBuiltInTransport(const TransportEntry* entry);

} // namespace korvani
