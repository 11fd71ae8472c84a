#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <vector>

// Looks up every host name at once and returns, for each in order, the
// addresses found within boundMs: empty for a name that is unknown or whose
// lookup did not end in time. An address written as such is taken as it is,
// without a lookup. The system's resolver may wait far longer than any
// operator should for a name server that does not answer; a lookup still
// running at the bound is left to end on its own, and its answer is dropped.
std::vector<QList<QHostAddress>> lookUpHosts(const QStringList& hosts, int boundMs);
