/*
 * Checks the value that says whom local data belongs to: no account, a known account, or an
 * account whose email is unknown. The three states must stay distinct, and emails are compared in
 * normalised form.
 */
#include "app/models/local_data_owner.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

TEST(LocalDataOwnerTest, AccountValuesHoldTheNormalisedEmail) {
  EXPECT_EQ(LocalDataOwner::normalize("  Ada@Example.COM \t"), "ada@example.com");
  // Trimming and lower-casing cover characters outside ASCII: the no-break space goes and Ä
  // becomes ä.
  EXPECT_EQ(LocalDataOwner::normalize("\u00A0\u00C4DA@B.DE"), "\u00E4da@b.de");

  const LocalDataOwner ada = LocalDataOwner::account(" Ada@Example.com ");
  EXPECT_TRUE(ada.belongsToAccount());
  EXPECT_EQ(ada.email(), "ada@example.com");
  // The argument is normalised as well, so callers may pass an email as typed.
  EXPECT_TRUE(ada.isAccountOf("ADA@example.COM  "));
  EXPECT_FALSE(ada.isAccountOf("bob@example.com"));
  EXPECT_FALSE(ada.isAccountOf(std::nullopt));
  EXPECT_EQ(ada, LocalDataOwner::account("ada@example.com"));

  // Blank, empty and absent emails all lead to the same state.
  for (const LocalDataOwner& unknown : {LocalDataOwner::account("   "), LocalDataOwner::account(""),
                                        LocalDataOwner::account(std::nullopt)}) {
    EXPECT_TRUE(unknown.belongsToAccount());
    EXPECT_EQ(unknown.email(), std::nullopt);
    // An unknown owner matches no email, not even a missing one; two unknowns are no proof of the
    // same account.
    EXPECT_FALSE(unknown.isAccountOf(""));
    EXPECT_FALSE(unknown.isAccountOf(std::nullopt));
    // Data of an unknown account still belongs to an account, so it must not compare equal to data
    // without an owner.
    EXPECT_NE(unknown, LocalDataOwner::none());
    EXPECT_EQ(unknown.toString(), "LocalDataOwner.account(unknown)");
  }

  const LocalDataOwner& none = LocalDataOwner::none();
  EXPECT_FALSE(none.belongsToAccount());
  EXPECT_EQ(none.email(), std::nullopt);
  EXPECT_FALSE(none.isAccountOf(""));
  EXPECT_EQ(none.toString(), "LocalDataOwner.none()");
  EXPECT_EQ(ada.toString(), "LocalDataOwner.account(ada@example.com)");
}

}  // namespace
}  // namespace quorvel::testing
