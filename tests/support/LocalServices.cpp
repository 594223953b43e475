/*
 * Starts the server as a child process, learns its address from the first line it prints, and
 * talks to it through libcurl. The constructor publishes that address in the environment once
 * start() has succeeded, and the destructor stops the child before putting the old value back.
 * Every exchange passes through request(), which reports transfer errors in the Reply. The control
 * helpers build a JSON body for control(), while signIn() chains a form post and a token exchange;
 * these throw when the answer is not the expected one.
 */
#include "support/LocalServices.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace SdkManager::Testing {

namespace {

// Applied twice in start(), to the first line and then to the ping, so a slow start can last about
// twice this long.
constexpr auto startTimeout = std::chrono::seconds(30);

// libcurl may hand over a body in several pieces, so each is appended. Returning a number other
// than the bytes received would make it abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// libcurl calls this once per header line, status line included; "HTTP/1.1 200 OK" has no colon
// and is skipped. "Location: /a\r\n" is stored as "location" with the value "/a". When a name
// repeats, the last value wins.
size_t storeHeader(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!value.empty() && blank(value.back()))
            value.pop_back();
        size_t first = 0;
        while (first < value.size() && blank(value[first]))
            ++first;
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value.substr(first);
    }
    return size * count;
}

std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    // An empty indentation writes the whole value on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// Reads the server's first line ("listening on <root>") within the start timeout.
std::string readAnnouncement(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (line.find('\n') == std::string::npos) {
        // Computed anew each round, so output that trickles in cannot extend the overall limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the local services did not start in time");
        pollfd waiting{fd, POLLIN, 0};
        // Covers both a timeout and an interrupted poll: the loop returns to the deadline check,
        // which decides whether to give up.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero means that every write end of the pipe is closed, as when the child exits or its
        // exec fails.
        if (got <= 0)
            throw std::runtime_error(
                "the local services ended before they were ready (see their messages above)");
        // One read may bring just part of the line, so pieces gather until a newline appears.
        line.append(buffer, static_cast<size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

std::string LocalServices::formEscape(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 positive, so both digit indexes stay within 0 to 15.
    // '/' is 0x2F: the high half gives '2', the low half 'F', hence "%2F". A UTF-8 character is
    // escaped byte by byte.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

Json::Value LocalServices::parseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The parser's message is dropped; callers detect bad text by testing the type of the result,
    // which a null value fails.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return Json::Value();
    return value;
}

LocalServices::LocalServices(std::vector<std::string> extraArguments) {
    curl_global_init(CURL_GLOBAL_ALL);
    // Writing the bound as i + 1 keeps an empty list from wrapping around, and ignores an option
    // that stands last without a value.
    for (size_t i = 0; i + 1 < extraArguments.size(); ++i) {
        if (extraArguments[i] == "--tls-cert")
            m_caFile = extraArguments[i + 1];
    }
    std::vector<std::string> arguments = {SDKMANAGER_LOCALSERVICES_BIN};
    // Port 0 asks the system for a free port, so test programs can run side by side; the real
    // number comes from the announcement. A port given by the caller is left alone.
    if (std::find(extraArguments.begin(), extraArguments.end(), "--port") == extraArguments.end()) {
        arguments.push_back("--port");
        arguments.push_back("0");
    }
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // Comes before the environment is touched: if it throws, the destructor does not run and there
    // is nothing to restore.
    start(arguments);

    // The value is copied because the setenv below may invalidate the pointer from getenv. The
    // flag tells a variable that was set but empty from one that was absent.
    if (const char* previous = std::getenv("SDKMANAGER_SERVICE_ROOT")) {
        m_hadRoot = true;
        m_previousRoot = previous;
    }
    setenv("SDKMANAGER_SERVICE_ROOT", m_root.c_str(), 1);
}

LocalServices::~LocalServices() {
    stop();
    if (m_hadRoot)
        setenv("SDKMANAGER_SERVICE_ROOT", m_previousRoot.c_str(), 1);
    else
        unsetenv("SDKMANAGER_SERVICE_ROOT");
}

void LocalServices::start(const std::vector<std::string>& arguments) {
    // Built before the fork, since allocating memory in the child of a threaded process could
    // deadlock. The pointers refer to the strings in arguments, which stay alive until exec.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int channel[2];
    // Both ends close by themselves at exec. The copy that dup2 makes on standard output does not
    // inherit the flag, so it is the one the server keeps.
    if (pipe2(channel, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the local services");
    // Read before the fork, so the child has a value to compare its parent with.
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) {
        close(channel[0]);
        close(channel[1]);
        throw std::runtime_error("cannot start the local services");
    }
    if (m_pid == 0) {
        // Only async-signal-safe calls until exec. The server dies with the test, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the test died between the fork and prctl, no signal would come any more; a changed
        // parent id reveals that case.
        if (getppid() != parent)
            _exit(127);
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        dup2(channel[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached when exec fails. _exit skips the exit handlers and the buffered output that the
        // child copied from the test.
        _exit(127);
    }
    // With this copy open, readAnnouncement would not see the end of the pipe when the server
    // dies, and would wait out the whole timeout.
    close(channel[1]);
    std::string line;
    try {
        line = readAnnouncement(channel[0]);
    } catch (...) {
        close(channel[0]);
        // A constructor that throws gets no destructor call, so each failure after the fork has to
        // stop the child here.
        stop();
        throw;
    }
    close(channel[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        stop();
        throw std::runtime_error("unexpected first line from the local services: " + line);
    }
    m_root = line.substr(prefix.size());
    m_port = std::atoi(m_root.substr(m_root.rfind(':') + 1).c_str());

    // The socket listens before the line is printed; one answered ping shows that requests are served.
    auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // A refused connection leaves the status at 0 and counts as not ready yet. The deadline is
    // checked between attempts, so one slow request can overrun it.
    while (get("/__control/ping").status != 200) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("the local services do not answer at " + m_root);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void LocalServices::stop() {
    // Makes repeated calls harmless, and keeps -1 away from kill(), where it would address every
    // process the user may signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Grants 250 rounds of 20 ms, about five seconds, for an orderly exit. waitpid with WNOHANG
    // returns 0 while the child still runs, and reaps it once it has ended.
    for (int i = 0; i < 250; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    // May block, since SIGKILL cannot be ignored; without this wait the child would stay behind as
    // a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string LocalServices::url(const std::string& pathOrUrl) const {
    return !pathOrUrl.empty() && pathOrUrl[0] == '/' ? m_root + pathOrUrl : pathOrUrl;
}

// Each call uses a handle of its own, so no cookies, options or connections carry over from one
// request to the next.
LocalServices::Reply LocalServices::request(const std::string& method, const std::string& pathOrUrl,
                                            const std::string& body,
                                            const std::vector<std::string>& headers) const {
    Reply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.curlCode = CURLE_FAILED_INIT;
        return reply;
    }
    const std::string address = url(pathOrUrl);
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters when tests run several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    // Limits the whole transfer, so a body that does not end returns after 60 seconds with a
    // timeout in curlCode and the bytes received so far in body.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, storeHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.headers);
    if (!m_caFile.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, m_caFile.c_str());
    if (method == "HEAD") {
        // Tells libcurl to expect no body. Setting just the method name would leave it waiting for
        // the bytes that Content-Length announces.
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        // The explicit size lets a body contain zero bytes. libcurl does not copy the data given
        // as POSTFIELDS, so body must stay alive until the transfer is over.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    } else if (method != "GET") {
        // Replaces the method name alone. With a body, POSTFIELDS below switches libcurl to its
        // POST handling, but the custom name still goes on the wire.
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!body.empty()) {
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
        }
    }
    curl_slist* list = nullptr;
    for (const std::string& header : headers)
        list = curl_slist_append(list, header.c_str());
    // The list must exist until the transfer ends, hence the late release. With no headers it is
    // null, which leaves libcurl's own defaults in place.
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
    reply.curlCode = curl_easy_perform(curl.get());
    // Stays 0 if no response arrived. After a transfer that broke off midway it holds the received
    // status, so curlCode has to be checked as well.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    return reply;
}

LocalServices::Reply LocalServices::get(const std::string& pathOrUrl,
                                        const std::vector<std::string>& headers) const {
    return request("GET", pathOrUrl, std::string(), headers);
}

LocalServices::Reply LocalServices::head(const std::string& pathOrUrl) const {
    return request("HEAD", pathOrUrl);
}

LocalServices::Reply LocalServices::postForm(const std::string& pathOrUrl, const std::string& body,
                                             const std::vector<std::string>& headers) const {
    std::vector<std::string> all = headers;
    all.push_back("Content-Type: application/x-www-form-urlencoded");
    return request("POST", pathOrUrl, body, all);
}

// Relies on redirects not being followed: the ticket is read from the Location header of the 303
// answer itself.
std::string LocalServices::signInTicket(const std::string& environment, const std::string& user,
                                        const std::string& password) const {
    Reply reply = postForm("/" + environment + "/sso/sso/embed?clientId=LumoraSdkManager",
                           "username=" + formEscape(user) + "&password=" + formEscape(password));
    const std::string location =
        reply.headers.count("location") ? reply.headers.at("location") : std::string();
    const size_t at = location.find("ticket=");
    if (reply.status != 303 || at == std::string::npos)
        throw std::runtime_error("sign-in as " + user + " failed with status " +
                                 std::to_string(reply.status));
    // Skips the 7 characters of "ticket=" and stops at the next '&'. In "/a?ticket=ST-9&b=1" the
    // match is at 3 and '&' at 14, so 14 - 3 - 7 = 4 characters from position 10 give "ST-9".
    // Without a '&' the length becomes huge and substr cuts it at the end of the string.
    return location.substr(at + 7, location.find('&', at) - at - 7);
}

LocalServices::Tokens LocalServices::signIn(const std::string& environment) const {
    const std::string ticket = signInTicket(environment);
    // Names the same page that signInTicket posts to, without its query.
    const std::string service = m_root + "/" + environment + "/sso/sso/embed";
    Reply reply =
        postForm("/" + environment + "/auth/oauth/service_ticket/token",
                 "grant_type=service_ticket&client_id=" + std::string(clientId) +
                     "&service_ticket=" + formEscape(ticket) + "&service_url=" + formEscape(service));
    const Json::Value answer = parseJson(reply.body);
    // The object test comes before the member lookups, because jsoncpp does not allow looking up a
    // name in an array or a string. Just the access token is required: a missing refresh token or
    // customer id becomes an empty string.
    if (reply.status != 200 || !answer.isObject() || !answer["access_token"].isString())
        throw std::runtime_error("token exchange failed with status " + std::to_string(reply.status));
    return {answer["access_token"].asString(), answer["refresh_token"].asString(),
            answer["customerId"].asString()};
}

void LocalServices::control(const std::string& name, const Json::Value& body) const {
    Reply reply = request("POST", "/__control/" + name, jsonText(body), {"Content-Type: application/json"});
    // The answer's body goes into the exception, so the server's own explanation shows in the test
    // output.
    if (reply.status != 200)
        throw std::runtime_error("control " + name + " failed (" + std::to_string(reply.status) +
                                 "): " + reply.body);
}

void LocalServices::setNextStatus(const std::string& path, int status, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["status"] = status;
    body["count"] = count;
    control("status", body);
}

// This helper and the four after it share the "fault" control; "kind" selects the behaviour and
// the other members are its parameters.
void LocalServices::dropConnection(const std::string& path, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["kind"] = "drop";
    body["count"] = count;
    control("fault", body);
}

void LocalServices::truncateBody(const std::string& path, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["kind"] = "truncate";
    body["count"] = count;
    control("fault", body);
}

void LocalServices::endlessBody(const std::string& path, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["kind"] = "endless";
    body["count"] = count;
    control("fault", body);
}

void LocalServices::dripBody(const std::string& path, int bytesPerSecond, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["kind"] = "drip";
    body["bytesPerSecond"] = bytesPerSecond;
    body["count"] = count;
    control("fault", body);
}

void LocalServices::redirect(const std::string& path, const std::string& location, int count) {
    Json::Value body(Json::objectValue);
    body["path"] = path;
    body["kind"] = "redirect";
    body["location"] = location;
    body["count"] = count;
    control("fault", body);
}

void LocalServices::setLatency(int milliseconds, const std::string& path) {
    Json::Value body(Json::objectValue);
    body["milliseconds"] = milliseconds;
    body["path"] = path;
    control("latency", body);
}

void LocalServices::expireTokens() {
    // An empty object is sent as "{}", where a default Json::Value would be sent as "null".
    control("expire-tokens", Json::Value(Json::objectValue));
}

// Shares the "agreement" control with setAgreementHtml; each sends just its own member.
void LocalServices::setAgreementDate(const std::string& date) {
    Json::Value body(Json::objectValue);
    body["date"] = date;
    control("agreement", body);
}

void LocalServices::setAgreementHtml(const std::string& html) {
    Json::Value body(Json::objectValue);
    body["html"] = html;
    control("agreement", body);
}

void LocalServices::setConsentRevoked(const std::string& customerId, bool revoked) {
    Json::Value body(Json::objectValue);
    body["customerId"] = customerId;
    body["revoked"] = revoked;
    control("consent", body);
}

// Uses the same control as setConsentRevoked, with "record" in place of "revoked". A null record
// is still written out as a member, so the server can tell it from one that is absent.
void LocalServices::setConsentRecord(const std::string& customerId, const Json::Value& record) {
    Json::Value body(Json::objectValue);
    body["customerId"] = customerId;
    body["record"] = record;
    control("consent", body);
}

void LocalServices::setProfile(const std::string& customerId, const Json::Value& profile) {
    Json::Value body(Json::objectValue);
    body["customerId"] = customerId;
    body["profile"] = profile;
    control("profile", body);
}

void LocalServices::offerUpdate(const std::string& version) {
    Json::Value body(Json::objectValue);
    body["version"] = version;
    control("offer-update", body);
}

void LocalServices::setUpcomingInProduction(bool on) {
    Json::Value body(Json::objectValue);
    body["production"] = on;
    control("upcoming", body);
}

void LocalServices::reviseDevice(const std::string& name) {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    control("revise-device", body);
}

void LocalServices::reviseFont(const std::string& name) {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    control("revise-font", body);
}

void LocalServices::reset() {
    control("reset", Json::Value(Json::objectValue));
}

Json::Value LocalServices::requestLog() const {
    Reply reply = get("/__control/log");
    const Json::Value log = parseJson(reply.body);
    // Text that is not JSON parses to null and fails the array test, so a garbled answer throws as
    // a bad status does.
    if (reply.status != 200 || !log.isArray())
        throw std::runtime_error("cannot read the request log of the local services");
    return log;
}

void LocalServices::clearRequestLog() {
    // DELETE takes the custom method branch of request(), and its empty body means that no post
    // data is set.
    Reply reply = request("DELETE", "/__control/log");
    if (reply.status != 200)
        throw std::runtime_error("cannot clear the request log of the local services");
}

} // namespace SdkManager::Testing
