#pragma once

#include <stdexcept>
#include <string>

// What a failed statement says about the values it was given.
enum class ServerFailure {
    Other,     // the connection, the server or the statement: try again later
    Refused,   // the server rejects the values themselves (too long, not valid)
    Duplicate, // a unique index already holds the same values
    NoTable,   // the statement names a table the database does not have
};

// A failure of the catalogue server: no connection, a failed statement, a
// value that does not convert. The message never holds the password.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ServerError(const std::string& what, ServerFailure kind)
        : std::runtime_error(what), kind_(kind) {}
    ServerFailure Kind() const { return kind_; }

private:
    ServerFailure kind_ = ServerFailure::Other;
};
