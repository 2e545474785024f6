/*
 * Reads a WebDAV multistatus body in one forward pass over the XML. parseMultiStatus walks the
 * responses and hands each propstat to readPropstat, which gathers properties through readProp
 * into a scratch resource and merges them once the status is known. They share one stream reader,
 * so each must consume exactly the element it stands on, or the caller loses its place. Below the
 * root, elements are matched by local name, whatever their namespace prefix.
 */
#include "sync/dav_multistatus.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace adr {

namespace {

const QString kDav = QStringLiteral("DAV:");

// Gives 0 where the code is missing or not a number, which readPropstat files as a failure.
int statusCode(const QString& line) {
    // "HTTP/1.1 200 OK"
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Trimmed before decoding, so layout around the text goes but a space the server encoded as %20 at
// either end stays.
QString decodedHref(const QString& text) {
    return QUrl::fromPercentEncoding(text.trimmed().toUtf8());
}

void readProp(QXmlStreamReader& x, int status, DavResource& r) {
    // At <prop>: every child is one property.
    while (x.readNextStartElement()) {
        const QString name = x.name().toString();
        if (status / 100 != 2) {
            r.failed.insert(name, status);
            x.skipCurrentElement();
            continue;
        }
        // This property speaks through child elements, not text, so it sets flags; the empty entry
        // in props only records that it was present.
        if (name == QLatin1String("resourcetype")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("addressbook")) r.isAddressBook = true;
                if (x.name() == QLatin1String("collection")) r.isCollection = true;
                x.skipCurrentElement();
            }
            r.props.insert(name, QString());
        } else if (name == QLatin1String("current-user-principal") ||
                   name == QLatin1String("addressbook-home-set")) {
            // One property may hold several hrefs, so they are appended in document order.
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("href"))
                    r.hrefs << decodedHref(x.readElementText());
                else
                    x.skipCurrentElement();
            }
            r.props.insert(name, QString());
        } else if (name == QLatin1String("address-data")) {
            // Without IncludeChildElements a child element inside the value would be an XML error
            // and end the whole parse.
            const QString text = x.readElementText(QXmlStreamReader::IncludeChildElements);
            r.addressData = text.toUtf8();
            r.props.insert(name, QString());
        } else {
            r.props.insert(name, x.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
}

void readPropstat(QXmlStreamReader& x, DavResource& r) {
    // The status may come after the properties: read them first, then file them.
    DavResource found;
    int status = 0;
    bool hasProp = false;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("prop")) {
            hasProp = true;
            readProp(x, 200, found);
        } else if (x.name() == QLatin1String("status")) {
            status = statusCode(x.readElementText());
        } else {
            x.skipCurrentElement();
        }
    }
    // A status without properties says nothing about any property, so it leaves the resource as it
    // was.
    if (!hasProp) return;
    if (status / 100 == 2) {
        for (auto it = found.props.cbegin(); it != found.props.cend(); ++it)
            r.props.insert(it.key(), it.value());
        // A response may have several propstats, say 200 for the ETag and 404 for another
        // property, so results add to what earlier ones found instead of replacing it.
        r.hrefs << found.hrefs;
        r.isAddressBook = r.isAddressBook || found.isAddressBook;
        r.isCollection = r.isCollection || found.isCollection;
        if (!found.addressData.isEmpty()) r.addressData = found.addressData;
    } else {
        // The values are dropped and just the names kept with their status, which is 0 if the
        // server gave none.
        for (auto it = found.props.cbegin(); it != found.props.cend(); ++it)
            r.failed.insert(it.key(), status);
    }
}

}  // namespace

DavMultiStatus parseMultiStatus(const QByteArray& body) {
    DavMultiStatus ms;
    QXmlStreamReader x(body);
    // An empty body, broken XML and a well-formed page of another kind, such as HTML, all end here
    // as incomplete.
    if (!x.readNextStartElement() || x.name() != QLatin1String("multistatus") ||
        x.namespaceUri() != kDav) {
        ms.complete = false;
        return ms;
    }
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("response")) {
            DavResource r;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("href"))
                    r.href = decodedHref(x.readElementText());
                else if (x.name() == QLatin1String("status"))
                    r.status = statusCode(x.readElementText());
                else if (x.name() == QLatin1String("propstat"))
                    readPropstat(x, r);
                else
                    x.skipCurrentElement();
            }
            ms.resources.push_back(std::move(r));
        } else if (x.name() == QLatin1String("sync-token")) {
            ms.syncToken = x.readElementText().trimmed();
        } else {
            x.skipCurrentElement();
        }
    }
    // A body that breaks off ends the loops above quietly and shows only as a reader error.
    // Resources read until then stay in the result, so callers must look at complete.
    if (x.hasError()) ms.complete = false;
    // A server that cut a long answer says so with 507 on the collection itself.
    for (const DavResource& r : ms.resources)
        if (r.status == 507) ms.complete = false;
    return ms;
}

}  // namespace adr
