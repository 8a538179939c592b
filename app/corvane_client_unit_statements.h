#pragma once
// The keys of the statements asked for, so that the one that arrives is named after them.
#include <string>

namespace CorvaneClient {

// The key of the statement last asked for with command Id (a customer code, a statement
// key), so that the statement window can name the file of the statement that comes back.
void RememberStatementKey(const std::string& Id, const std::string& Key);
std::string StatementKeyOf(const std::string& Id);

} // namespace CorvaneClient
