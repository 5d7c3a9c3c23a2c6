#pragma once

namespace ns {

// Registers the Foundation classes that code and pages reach by name in the object registry, with
// the methods they call: "NSString", "NSNumber", "NSArray", "NSMutableArray", "NSDictionary",
// "NSMutableDictionary", "NSData", "NSMutableData", "NSNull", "NSUUID", and -[NSObject isEqual:].
// As on the device, allocating a class cluster by name gives its concrete class ("__NSArrayM",
// "__NSArray0", "__NSDictionaryM", "__NSDictionary0", "NSConcreteMutableData", "_NSZeroData",
// "__NSConcreteUUID"). Safe to call more than once.
void registerClasses();

}  // namespace ns
