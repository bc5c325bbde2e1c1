#include "support/ModelTestHelpers.h"

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include "model/RunFailure.h"

namespace tarnvel_test {

PhyloTreePtr parseTree(const std::string& newick) {
  return PhyloTreePtr(bpp::TreeTemplateTools::parenthesisToTree(
      newick, true, bpp::TreeTools::BOOTSTRAP, false, false));
}

std::string runFailureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const tarnvel::RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), tarnvel::RunFailure::Stream::Out);
    EXPECT_EQ(failure.getStatus(), -1);
    return failure.what();
  }
  return "(no failure)";
}

std::string exceptionText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

}  // namespace tarnvel_test
