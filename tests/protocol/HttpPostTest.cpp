/*
 * Posts forms to a simulated HTTP server on this machine and checks both the request that arrives
 * and what the caller gets back. A test sets the reply with Answer, and the server's handler
 * fetches it through Reply, with a mutex guarding the shared value. Failure turns a thrown
 * MyRunTimeError into its text, so network faults compare as plain strings. The last two tests
 * call platform::HttpPostForm directly and read its result, since limits and refusals show there
 * as a flag and not as an exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

#include "platform/http/HttpClient.h"
#include "protocol/AppServerTransport.h"
#include "sim/httpserver/SimHttpServer.h"
#include "terminal/MyRunTimeError.h"

namespace {

using Delivery = sim::SimHttpReply::Delivery;

// A server whose next replies the test sets.
class HttpPostTest : public ::testing::Test {
 protected:
  HttpPostTest() : server_([this](const sim::SimHttpRequest&) { return Reply(); }) {
    // Short enough for a stall to end within a second or two.
    SetHttpPostTimeouts({std::chrono::milliseconds(1000), std::chrono::seconds(1), 1024});
  }

  void Answer(sim::SimHttpReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  sim::SimHttpReply Reply() {
    std::lock_guard lock(mutex_);
    return reply_;
  }
  UrlComponents Address(const std::string& path = "/proxyn/individualManager.action") const {
    return {kSchemeHttp, "127.0.0.1", server_.Port(), path};
  }
  // The text of what HttpPost threw; empty when it returned.
  std::string Failure(const UrlComponents& url, const std::string& form) {
    // Another type of exception passes through and fails the test, so an empty text means that
    // HttpPost returned.
    try {
      HttpPost(url, form);
      return {};
    } catch (const MyRunTimeError& error) {
      return error.what();
    }
  }

  // mutex_ and reply_ are declared before server_, so they exist before its handler can run and
  // outlive it at destruction.
  std::mutex mutex_;
  sim::SimHttpReply reply_{200, "text/xml", "<cupMobile/>"};
  sim::SimHttpServer server_;
};

TEST_F(HttpPostTest, PostsTheFormAsItIsAndReturnsTheWholeBody) {
  // Bytes that a careless client would re-encode or cut: GBK, '%', '+', NUL.
  const std::string form = std::string("requestype=UTLG&loginname=\xD5\xC5%25E4+a&x=") + std::string(1, '\0') + "end";
  std::string big(300 * 1024, 'x');
  // Every 97th byte becomes a letter chosen by its position, for example "t" at 97, so a lost or
  // repeated stretch in the 307,200 bytes breaks the comparison.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  Answer({200, "text/xml", big});

  EXPECT_EQ(HttpPost(Address(), form), big);

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const sim::SimHttpRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/proxyn/individualManager.action");
  EXPECT_EQ(request.body, form);
  EXPECT_EQ(request.Header("User-Agent").value_or(""), "HttpPost by");
  EXPECT_EQ(request.Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  // The length counts the NUL and what follows it, so the form must be handled by size and not as
  // a C string.
  EXPECT_EQ(request.Header("Content-Length").value_or(""), std::to_string(form.size()));
}

TEST_F(HttpPostTest, SendsALargeFormWithoutWaitingForContinue) {
  const std::string form(2 * 1024 * 1024, 'f');
  EXPECT_EQ(HttpPost(Address(), form), "<cupMobile/>");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // HTTP clients such as libcurl may announce a large body with "Expect: 100-continue" and wait
  // for the server's consent; the header must be absent.
  EXPECT_FALSE(requests[0].Header("Expect").has_value());
  EXPECT_EQ(requests[0].body.size(), form.size());
}

TEST_F(HttpPostTest, EscapesTheDecodedPathAgain) {
  // BuildRequestUrl decodes the path to "/a b/c%d" and drops the query. Sent like that, the blank
  // would break the request line and "%d" would be a broken escape, so HttpPost has to escape both
  // again.
  HttpPost(BuildRequestUrl("http://127.0.0.1:" + std::to_string(server_.Port()) + "/a%20b/c%25d?q=1"), "");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/a%20b/c%25d");
}

TEST_F(HttpPostTest, ReturnsTheBodyWhateverTheStatus) {
  // Judging the reply is left to the caller: a body sent with status 500 comes back like any
  // other, and an empty body is a valid result too.
  Answer({500, "text/xml", "<cupMobile><backcode>000000</backcode></cupMobile>"});
  EXPECT_EQ(HttpPost(Address(), "a=b"), "<cupMobile><backcode>000000</backcode></cupMobile>");
  Answer({200, "text/xml", ""});
  EXPECT_EQ(HttpPost(Address(), "a=b"), "");
}

TEST_F(HttpPostTest, ThrowsNetworkFailureWhenTheBodyIsMinusOne) {
  Answer({200, "text/plain", "-1"});
  // A body of "-1" is thrown as a failure, whereas HttpPost returns the same text itself when it
  // has no address to send to.
  EXPECT_EQ(Failure(Address(), "a=b"), "网络通信失败");
}

TEST_F(HttpPostTest, ThrowsNetworkFailureForAReplyCutInTheMiddle) {
  // The first half is a valid reply on its own: it must not be taken as one.
  Answer({200, "text/xml", "<cupMobile/><!-- the rest of the reply ........ -->", Delivery::Cut, 12});
  // The cut comes after 12 bytes, exactly the length of "<cupMobile/>", so the content alone
  // cannot reveal the loss.
  EXPECT_EQ(Failure(Address(), "a=b"), "网络通信失败");
}

TEST_F(HttpPostTest, ThrowsNetworkFailureWhenTheServerStalls) {
  Answer({200, "text/xml", "<cupMobile><backcode>000000</backcode></cupMobile>", Delivery::Stall, 10});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure(Address(), "a=b"), "网络通信失败");
  // Ten seconds leaves ample room above the fixture's one-second limits and still catches a call
  // that waits for the stalled server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpPostTest, ThrowsNetworkFailureWhenNothingListens) {
  // The address is taken while the server still runs, because it contains the server's port.
  const UrlComponents url = Address();
  server_.Stop();
  EXPECT_EQ(Failure(url, "a=b"), "网络通信失败");
}

TEST_F(HttpPostTest, ThrowsNetworkFailureWhenHttpsMeetsAPlainServer) {
  UrlComponents url = Address();
  url.nScheme = kSchemeHttps;
  EXPECT_EQ(Failure(url, "a=b"), "网络通信失败");
}

TEST_F(HttpPostTest, ReturnsMinusOneWithoutSendingWhenThereIsNoAddress) {
  // Empty components are what BuildRequestUrl gives for an address it cannot split, so such a
  // failure ends here as "-1" without a request.
  EXPECT_EQ(HttpPost(UrlComponents{}, "a=b"), "-1");
  UrlComponents noHost = Address();
  noHost.strHost.clear();
  EXPECT_EQ(HttpPost(noHost, "a=b"), "-1");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpPostTest, ClientRefusesABodyOverItsLimit) {
  Answer({200, "text/xml", std::string(5000, 'x')});
  platform::HttpPostRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/";
  // The limit is inclusive: a body of 5000 bytes is refused at 4999 and accepted whole at 5000.
  request.maxBodyBytes = 4999;
  EXPECT_FALSE(platform::HttpPostForm(request).ok);
  request.maxBodyBytes = 5000;
  const platform::HttpResult result = platform::HttpPostForm(request);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.body.size(), 5000u);
}

TEST_F(HttpPostTest, ClientRefusesOtherSchemes) {
  platform::HttpPostRequest request;
  // libcurl can read local files through file: addresses, so the client itself has to refuse the
  // scheme and hand back no content.
  request.url = "file:///etc/passwd";
  const platform::HttpResult result = platform::HttpPostForm(request);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.body.empty());
}

}  // namespace
