#include "app/repositories/common_repository.h"

#include <utility>

namespace quorvel {

CommonRepository::CommonRepository() : api_(std::make_unique<BackendApiService>()) {}

CommonRepository::CommonRepository(std::unique_ptr<BackendApiService> api) : api_(std::move(api)) {}

Task<OrderedJson> CommonRepository::postJson(std::string path, OrderedJson body,
                                             JsonRequestOptions options) {
  return api_->postJson(std::move(path), std::move(body), std::move(options));
}

Task<OrderedJson> CommonRepository::getJson(std::string path,
                                            std::optional<std::string> bearerToken,
                                            std::string tokenType,
                                            std::chrono::milliseconds timeout) {
  return api_->getJson(std::move(path), std::move(bearerToken), timeout, std::move(tokenType));
}

Task<OrderedJson> CommonRepository::postMultipartFile(std::optional<std::string> bearerToken,
                                                      HttpHeaders formFields, std::string filePath,
                                                      std::chrono::milliseconds timeout,
                                                      std::string tokenType,
                                                      ExchangeBounds bounds) {
  return api_->postMultipartFile(std::move(bearerToken), std::move(formFields), std::move(filePath),
                                 timeout, std::move(tokenType), std::move(bounds));
}

Task<void> CommonRepository::putFileToSignedUrl(HttpHeaders headers, std::string filePath,
                                                std::chrono::milliseconds timeout,
                                                std::string signedUrl, ExchangeBounds bounds) {
  return api_->putFileToSignedUrl(std::move(headers), std::move(filePath), timeout,
                                  std::move(signedUrl), std::move(bounds));
}

Task<std::string> CommonRepository::getBytes(std::optional<std::string> bearerToken,
                                             QueryParameters query, std::string tokenType,
                                             ExchangeBounds bounds) {
  return api_->getBytes(std::move(bearerToken), std::move(query), std::move(tokenType),
                        std::move(bounds));
}

Task<int64_t> CommonRepository::downloadTo(std::optional<std::string> bearerToken,
                                           DownloadCancellationTest isCancelled,
                                           ChunkReceiver receiver, DownloadProgress onProgress,
                                           QueryParameters query, std::string tokenType) {
  return api_->downloadTo(std::move(bearerToken), std::move(isCancelled), std::move(receiver),
                          std::move(onProgress), std::move(query), std::move(tokenType));
}

Task<int64_t> CommonRepository::downloadFromUrl(std::string url,
                                                DownloadCancellationTest isCancelled,
                                                ChunkReceiver receiver,
                                                DownloadProgress onProgress) {
  return api_->downloadFromUrl(std::move(url), std::move(isCancelled), std::move(receiver),
                               std::move(onProgress));
}

}  // namespace quorvel
