// The account side of the application delegate. Signing in is not part of this build yet:
// the account item has no title and its action does nothing.
#include "app/AppDelegate.h"

void AppDelegate::askSignIn(std::function<void()> then)
{
    // Without sign-in the follow-up never runs: it only runs after a successful sign-in.
    (void)then;
}

void AppDelegate::accountAction() {}

QString AppDelegate::accountTitle() const
{
    return {};
}

void AppDelegate::signOut() {}

void AppDelegate::accountTapped()
{
    accountAction();
}

void AppDelegate::openCloud() {}
