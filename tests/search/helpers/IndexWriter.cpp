// Test helper: the outside indexer as a process of its own, one SQLite connection driven by commands on
// stdin, one reply line each, so that a test can interleave its writes with the launcher's reads. Its
// locks are a second process's, as the real indexer's are.
//   open PATH   -> "ok" or "error CODE MESSAGE": a read-write connection (the file made when missing)
//   exec SQL    -> "ok" or "error CODE MESSAGE" (CODE is SQLite's extended result code)
//   value SQL   -> "value TEXT": the first column of every row, joined by commas, or "error ..."
//   close       -> "ok" or "error ..."
//   rename FROM TO -> "ok" or "error ERRNO": renames a file, as the indexer publishes a rebuilt index
// It dies with its parent, so that a test that fails or is killed leaves none behind.
#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

sqlite3 *db = nullptr;

void reply(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string failure(int rc) {
    return "error " + std::to_string(rc) + ' ' + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

std::string values(const std::string &sql) {
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::string joined;
    bool first = true;
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        joined += (first ? "" : ",") + std::string(text ? text : "NULL");
        first = false;
        rc = SQLITE_OK;
    }
    const int extended = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? "value " + joined : failure(extended);
}

} // namespace

int main() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;
    for (std::string line; std::getline(std::cin, line);) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string argument = line.size() > command.size() ? line.substr(command.size() + 1) : "";
        if (command == "open") {
            sqlite3_close_v2(db);
            db = nullptr;
            const int rc =
                sqlite3_open_v2(argument.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (rc == SQLITE_OK)
                sqlite3_extended_result_codes(db, 1);
            reply(rc == SQLITE_OK ? "ok" : failure(rc));
        } else if (command == "exec") {
            const int rc = sqlite3_exec(db, argument.c_str(), nullptr, nullptr, nullptr);
            reply(rc == SQLITE_OK ? "ok" : failure(rc));
        } else if (command == "value") {
            reply(values(argument));
        } else if (command == "close") {
            const int rc = sqlite3_close(db);
            reply(rc == SQLITE_OK ? "ok" : failure(rc));
            if (rc == SQLITE_OK)
                db = nullptr;
        } else if (command == "rename") {
            const std::string from = argument.substr(0, argument.find(' '));
            const std::string to = argument.size() > from.size() ? argument.substr(from.size() + 1) : "";
            reply(std::rename(from.c_str(), to.c_str()) == 0 ? "ok" : "error " + std::to_string(errno));
        } else {
            reply("error 0 unknown command");
        }
    }
    return 0;
}
