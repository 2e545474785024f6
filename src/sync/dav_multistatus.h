#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace adr {

// One <response> of a WebDAV multistatus answer.
struct DavResource {
    QString href;    // decoded path
    int status = 0;  // the response's own status (sync-collection: 404 for a removed member)
    QHash<QString, QString> props;  // properties found (200), by local name: text
    QHash<QString, int> failed;     // properties answered with another status
    QStringList hrefs;              // hrefs inside current-user-principal / addressbook-home-set
    bool isAddressBook = false;
    bool isCollection = false;
    QByteArray addressData;
};

struct DavMultiStatus {
    std::vector<DavResource> resources;
    QString syncToken;
    bool complete = true;  // false: the body ended early, did not parse, or said it is cut
};

// Parses a 207 body. Never throws: a body that is not whole sets complete = false.
DavMultiStatus parseMultiStatus(const QByteArray& body);

}  // namespace adr
