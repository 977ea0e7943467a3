#pragma once

#include <QString>

// The folder the program keeps its files in (LocalCache.db, Submit.list,
// Quillaby.ini): the executable's folder when it is writable, else the user's
// data folder (created when missing). Ends with '/'. Needs a QCoreApplication.
QString ProgramFolder();
