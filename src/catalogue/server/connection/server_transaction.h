#pragma once

#include "catalogue/server/connection/server_connection.h"

// One transaction, rolled back unless committed. Its start and end wait for
// the server no longer than any statement.
class ServerTransaction {
public:
    explicit ServerTransaction(ServerConnection& server);
    ~ServerTransaction();
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;
    void Commit();

private:
    ServerConnection& server_;
    bool done_ = false;
};
