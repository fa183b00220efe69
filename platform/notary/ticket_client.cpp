/*
 * Asks the ticket service about one record name and turns its JSON answer into ticket bytes,
 * nullopt or a NotaryError. The answer is checked in stages: HTTP status, presence of a record, a
 * "not found" code, and at last the ticket itself, which must decode, fit the size limit and start
 * with the expected letters.
 */
#include "platform/notary/ticket_client.h"

#include "foundation/base64.h"
#include "foundation/json_parsing.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/notary_http.h"

#include <nlohmann/json.hpp>

namespace cw::notary {

namespace {

constexpr std::size_t kMaximumTicket = 256 * 1024;

} // namespace

std::optional<std::string> lookUpTicket(const NotarySettings& settings,
                                        const std::string& recordName) {
    // Gives {"records": [{"recordName": "..."}]}. The extra pair of braces is what makes the value
    // an array with one object in it.
    const nlohmann::json query = {{"records", {{{"recordName", recordName}}}}};
    HttpRequest request;
    request.method = "POST";
    request.url = settings.ticketLookupUrl;
    request.body = query.dump();
    request.headers = {"Content-Type: application/json", "Accept: application/json"};
    // Base64 grows data by a third, so a 256 KiB ticket needs about 342 KiB. A limit of 512 KiB
    // leaves room for the JSON around it.
    request.maxResponseBytes = 2 * kMaximumTicket;
    request.connectTimeout = settings.connectTimeout;
    const HttpResponse response = performHttpRequest(request);
    if (response.status < 200 || response.status > 299)
        throw NotaryError::httpFailure(response.status, "The ticket lookup failed", "");

    // Text that isn't JSON doesn't throw here. It fails the object test below and ends as
    // invalidResponse.
    const auto answer = ov::parseJsonOrDiscarded(response.body);
    // Points into answer, as value does later, so answer must outlive both.
    const nlohmann::json* record = nullptr;
    if (answer.is_object()) {
        const auto records = answer.find("records");
        if (records != answer.end() && records->is_array() && !records->empty() &&
            (*records)[0].is_object())
            record = &(*records)[0];
    }
    if (!record)
        throw NotaryError(NotaryErrorCode::invalidResponse,
                          "The ticket service's answer holds no record.");
    const auto code = record->find("serverErrorCode");
    if (code != record->end() && code->is_string() && *code == "NOT_FOUND")
        return std::nullopt;

    const nlohmann::json* value = record;
    // Steps down through fields, signedTicket and value. A missing step, or an end that isn't a
    // string, counts as no ticket.
    for (const char* key : {"fields", "signedTicket", "value"}) {
        if (!value->is_object() || !value->contains(key)) {
            value = nullptr;
            break;
        }
        value = &(*value)[key];
    }
    if (!value || !value->is_string())
        return std::nullopt;
    auto ticket = ov::base64Decode(value->get_ref<const std::string&>());
    if (!ticket || ticket->size() > kMaximumTicket || !ticket->starts_with("s8ch"))
        throw NotaryError(NotaryErrorCode::invalidResponse,
                          "The ticket service's answer holds no valid ticket.");
    return ticket;
}

} // namespace cw::notary
