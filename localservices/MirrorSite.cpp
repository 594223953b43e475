/*
 * Answers GET and HEAD below /mirror from the catalogue in the shared context, with no token
 * check. handle() keeps the contract that LocalServer::route relies on: false passes the request
 * on to the next service, true means an answer is set, be it a file or an error.
 */
#include "MirrorSite.h"

#include "Catalogue.h"
#include "Exchange.h"

namespace SdkManager::LocalServices {

namespace {

// The part number or font name of "<name>.zip"; empty for anything else.
std::string zipStem(const std::string& file) {
    // At least one character must precede the suffix: "A1.zip" gives "A1", while ".zip" alone
    // gives an empty string and ends as a 404 in handle().
    const std::string suffix = ".zip";
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    return file.substr(0, file.size() - suffix.size());
}

} // namespace

bool MirrorSite::handle(Exchange& exchange) {
    if (exchange.segment(0) != "mirror")
        return false;
    // Checked before the path, so a POST to an unknown mirror path is told about the method, not
    // that the page is missing.
    if (!exchange.isRead()) {
        exchange.methodNotAllowed("GET, HEAD");
        return true;
    }
    const std::string folder = exchange.segment(1);
    const std::string file = exchange.segment(2);
    if (exchange.segments().size() != 3) {
        exchange.notFound();
        return true;
    }
    Catalogue& catalogue = m_context.catalogue;
    std::optional<std::string> list;
    BlobPtr archive;
    if (folder == "sdks") {
        if (file == "sdks.json")
            list = catalogue.sdkList();
        else
            archive = catalogue.sdkArchive(file);
    } else if (folder == "devices") {
        if (file == "devices.json")
            list = catalogue.deviceList(true);
        else if (!zipStem(file).empty())
            archive = catalogue.deviceArchive(zipStem(file));
    } else if (folder == "fonts") {
        if (file == "fonts.json")
            list = catalogue.fontList();
        else if (!zipStem(file).empty())
            archive = catalogue.fontArchive(zipStem(file));
    }
    // At most one of the two is set. Both stay unset for an unknown folder or a device or font
    // name without ".zip", which then share the 404 of an absent entry.
    if (list)
        exchange.sendText(200, "application/json", *list);
    else if (archive)
        exchange.sendBlob(archive, "application/zip");
    else
        exchange.notFound();
    return true;
}

} // namespace SdkManager::LocalServices
