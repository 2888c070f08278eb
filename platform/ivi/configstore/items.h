/*
 * Implements the store's objects as COM classes over plain fields. Simple properties go through
 * the helpers of fields.h under the item's lock, while links between items go through Reference
 * and the three shared accessors in Item, which also build the error messages. Child collections
 * are made in the constructors and guarded by their own locks, so they are reached without the
 * item's lock. Loading code uses the concrete accessors and the Set...Reference methods, which
 * accept a name without an object; COM clients use the interface methods.
 */
#pragma once
// The store's item classes. Each keeps its fields under its own mutex; the
// child collections are created with the item and live as long as it.
#include <mutex>
#include <string>

#include "collection.h"
#include "fields.h"

namespace vek::ivi {

// A pointer to another object of the store. Loading may find only the name
// (the object is not in the store); the name is then kept and saved again.
template <class Target>
class Reference {
 public:
  // Replaces object and name together, so a name from an earlier target cannot linger. Reference
  // has no lock of its own; the owning item's lock must be held around its calls.
  void Set(vek::com::ComPtr<Target> target, std::u16string name) {
    target_ = std::move(target);
    name_ = std::move(name);
  }
  vek::com::ComPtr<Target> Get() const { return target_; }
  // The referenced object's current name, or the name loading found.
  std::u16string Name() const { return target_ ? NameOf(target_.Get()) : name_; }

 private:
  // Null either when nothing was ever set or when only a name is known; name_ tells the two cases
  // apart.
  vek::com::ComPtr<Target> target_;
  // Consulted only while target_ is null. If a module set as "A" is later renamed "B", this still
  // holds "A", but Name() asks the object and answers "B".
  std::u16string name_;
};

// Every item answers ISupportErrorInfo for its own interface.
template <class Derived, class Interface>
class Item : public vek::com::ComObject<Derived, Interface, ISupportErrorInfo> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == Interface::kIid ? S_OK : S_FALSE;
  }

 protected:
  // The accessors of a Reference field. For the message when the target is
  // missing, `kind` is the target's kind and `owner` this item's (e.g.
  // "session"); `owner_name` is this item's name field, read under the lock.
  template <class Target>
  HRESULT GetReference(const Reference<Target>& ref, Target** out, std::u16string_view kind,
                       std::u16string_view owner, const std::u16string& owner_name) {
    // Exceptions, including those from Fail, end in Guard, which reports them against this item's
    // interface. The lock guard inside is released while the exception unwinds.
    return Guard(Interface::kIid, [&] {
      if (!out) return E_POINTER;
      *out = nullptr;
      std::lock_guard guard(lock_);
      // Two situations lead here. For a logical name "L1" with the unresolved session name "S1"
      // the message is: The session "S1" of the logical name "L1" is not in the store. With no
      // name kept it is: The logical name "L1" has no session.
      if (!ref.Get()) {
        const std::u16string name = ref.Name();
        const std::u16string whose = std::u16string(owner) + u" " + Quoted(owner_name);
        Fail(E_IVICONFIG_NOT_FOUND,
             name.empty() ? u"The " + whose + u" has no " + std::u16string(kind) + u"."
                          : u"The " + std::u16string(kind) + u" " + Quoted(name) + u" of the " + whose +
                                u" is not in the store.");
      }
      return ref.Get().CopyTo(out);
    });
  }
  template <class Target>
  HRESULT PutReference(Reference<Target>& ref, Target* target) {
    return Guard(Interface::kIid, [&] {
      // Keeps the target alive by a reference of its own before anything else can fail.
      vek::com::ComPtr<Target> held(target);
      // The target is asked for its name before this item's lock is taken, so that call is not
      // made under it. A null target gives an empty name, which clears the link completely,
      // including a name kept from loading.
      std::u16string name = target ? NameOf(target) : std::u16string();
      std::lock_guard guard(lock_);
      ref.Set(std::move(held), std::move(name));
      return S_OK;
    });
  }
  template <class Target>
  HRESULT GetReferenceName(const Reference<Target>& ref, BSTR* out) {
    // Unlike GetReference this does not fail for an unresolved link: it passes on the name that
    // loading kept, or an empty one when nothing is linked.
    return Guard(Interface::kIid, [&] {
      if (!out) return E_POINTER;
      std::lock_guard guard(lock_);
      *out = vek::com::AllocBstr(ref.Name());
      return *out ? S_OK : E_OUTOFMEMORY;
    });
  }

  // Guards the derived class's fields as well as its references. Name() may lock the target while
  // this lock is held; the order stays free of cycles because logical names point to sessions,
  // sessions to modules and assets, and those two point to nothing. A new reference must keep to
  // that direction.
  mutable std::mutex lock_;
};

// Name, both version numbers and type together form the identity that SameIdentity compares, so
// changing one of them here changes what counts as a duplicate in later insertions.
class PublishedApi final : public Item<PublishedApi, IIviPublishedAPI> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_MajorVersion(LONG* pVal) override { return GetLong(lock_, major_, pVal); }
  HRESULT put_MajorVersion(LONG newVal) override { return PutLong(lock_, major_, newVal); }
  HRESULT get_MinorVersion(LONG* pVal) override { return GetLong(lock_, minor_, pVal); }
  HRESULT put_MinorVersion(LONG newVal) override { return PutLong(lock_, minor_, newVal); }
  HRESULT get_Type(BSTR* pVal) override { return GetText(lock_, type_, pVal); }
  HRESULT put_Type(BSTR newVal) override { return PutText(lock_, type_, newVal); }

 private:
  std::u16string name_, type_;
  // A new object starts as version 0.0 until the setters are called.
  LONG major_ = 0, minor_ = 0;
};

// A named pair of limits. Each is stored as given, without comparing it to the other, so the
// setters may be called in either order.
class PhysicalRange final : public Item<PhysicalRange, IIviPhysicalRange> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_Max(LONG* pVal) override { return GetLong(lock_, max_, pVal); }
  HRESULT put_Max(LONG newVal) override { return PutLong(lock_, max_, newVal); }
  HRESULT get_Min(LONG* pVal) override { return GetLong(lock_, min_, pVal); }
  HRESULT put_Min(LONG newVal) override { return PutLong(lock_, min_, newVal); }

 private:
  std::u16string name_;
  LONG max_ = 0, min_ = 0;
};

// Combines two text fields with a list of physical ranges, which is itself a collection object
// with its own lock.
class PhysicalName final : public Item<PhysicalName, IIviPhysicalName> {
 public:
  // The collection exists from construction on, so Ranges() can dereference it without a null
  // test.
  PhysicalName() : ranges_(vek::com::MakeObject<PhysicalRangeCollection>()) {}
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_RCName(BSTR* pVal) override { return GetText(lock_, rc_name_, pVal); }
  HRESULT put_RCName(BSTR newVal) override { return PutText(lock_, rc_name_, newVal); }
  HRESULT get_PhysicalRanges(IIviPhysicalRanges** pVal) override { return ranges_.CopyTo(pVal); }
  // Gives the store's code the concrete class, and with it Append and Items, which the COM
  // interface does not offer. The reference is valid only while this item lives.
  PhysicalRangeCollection& Ranges() { return *ranges_; }

 private:
  std::u16string name_, rc_name_;
  vek::com::ComPtr<PhysicalRangeCollection> ranges_;
};

// Describes a module by text fields plus two independent child collections. The texts are stored
// unchecked: a path or a program identifier is not verified when it is set.
class SoftwareModule final : public Item<SoftwareModule, IIviSoftwareModule> {
 public:
  // Both collections are created empty here and the members are not reassigned afterwards, which
  // is why the accessors below read them without taking lock_.
  SoftwareModule()
      : physical_names_(vek::com::MakeObject<PhysicalNameCollection>()),
        published_apis_(vek::com::MakeObject<PublishedApiCollection>()) {}
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return GetText(lock_, description_, pVal); }
  HRESULT put_Description(BSTR newVal) override { return PutText(lock_, description_, newVal); }
  HRESULT get_Prefix(BSTR* pVal) override { return GetText(lock_, prefix_, pVal); }
  HRESULT put_Prefix(BSTR newVal) override { return PutText(lock_, prefix_, newVal); }
  HRESULT get_ProgID(BSTR* pVal) override { return GetText(lock_, progid_, pVal); }
  HRESULT put_ProgID(BSTR newVal) override { return PutText(lock_, progid_, newVal); }
  HRESULT get_ModulePath32(BSTR* pVal) override { return GetText(lock_, path32_, pVal); }
  HRESULT put_ModulePath32(BSTR newVal) override { return PutText(lock_, path32_, newVal); }
  HRESULT get_ModulePath64(BSTR* pVal) override { return GetText(lock_, path64_, pVal); }
  HRESULT put_ModulePath64(BSTR newVal) override { return PutText(lock_, path64_, newVal); }
  HRESULT get_SupportedInstrumentModels(BSTR* pVal) override { return GetText(lock_, models_, pVal); }
  HRESULT put_SupportedInstrumentModels(BSTR newVal) override { return PutText(lock_, models_, newVal); }
  HRESULT get_PhysicalNames(IIviPhysicalNames** pVal) override { return physical_names_.CopyTo(pVal); }
  HRESULT get_PublishedAPIs(IIviPublishedAPIs** pVal) override { return published_apis_.CopyTo(pVal); }
  // Like PhysicalName::Ranges(), these two bypass the interface so that unchecked loading through
  // Append is possible; additions that need the duplicate check belong in Insert.
  PhysicalNameCollection& PhysicalNames() { return *physical_names_; }
  PublishedApiCollection& PublishedApis() { return *published_apis_; }

 private:
  std::u16string name_, description_, prefix_, progid_, path32_, path64_, models_;
  vek::com::ComPtr<PhysicalNameCollection> physical_names_;
  vek::com::ComPtr<PublishedApiCollection> published_apis_;
};

// Holds three texts and no links of its own; sessions point to it through a Reference.
class HardwareAsset final : public Item<HardwareAsset, IIviHardwareAsset> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return GetText(lock_, description_, pVal); }
  HRESULT put_Description(BSTR newVal) override { return PutText(lock_, description_, newVal); }
  HRESULT get_IOResourceDescriptor(BSTR* pVal) override { return GetText(lock_, resource_, pVal); }
  HRESULT put_IOResourceDescriptor(BSTR newVal) override { return PutText(lock_, resource_, newVal); }

 private:
  std::u16string name_, description_, resource_;
};

// Like PhysicalRange, but with a third number, the starting physical index. The three values are
// stored independently and not checked against one another.
class VirtualRange final : public Item<VirtualRange, IIviVirtualRange> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_Min(LONG* pVal) override { return GetLong(lock_, min_, pVal); }
  HRESULT put_Min(LONG newVal) override { return PutLong(lock_, min_, newVal); }
  HRESULT get_Max(LONG* pVal) override { return GetLong(lock_, max_, pVal); }
  HRESULT put_Max(LONG newVal) override { return PutLong(lock_, max_, newVal); }
  HRESULT get_StartingPhysicalIndex(LONG* pVal) override { return GetLong(lock_, start_, pVal); }
  HRESULT put_StartingPhysicalIndex(LONG newVal) override { return PutLong(lock_, start_, newVal); }

 private:
  std::u16string name_;
  LONG min_ = 0, max_ = 0, start_ = 0;
};

// Pairs a name with the text it maps to and a list of virtual ranges. The mapping is kept as plain
// text, not as a Reference, so it is not resolved here and does not follow a renamed object.
class VirtualName final : public Item<VirtualName, IIviVirtualName> {
 public:
  VirtualName() : ranges_(vek::com::MakeObject<VirtualRangeCollection>()) {}
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_MapTo(BSTR* pVal) override { return GetText(lock_, map_to_, pVal); }
  HRESULT put_MapTo(BSTR newVal) override { return PutText(lock_, map_to_, newVal); }
  HRESULT get_VirtualRanges(IIviVirtualRanges** pVal) override { return ranges_.CopyTo(pVal); }
  VirtualRangeCollection& Ranges() { return *ranges_; }

 private:
  std::u16string name_, map_to_;
  vek::com::ComPtr<VirtualRangeCollection> ranges_;
};

// The members every session has; Interface is IIviSession or IIviDriverSession.
template <class Derived, class Interface>
class SessionBase : public Item<Derived, Interface> {
 public:
  // Each session gets its own empty collection, so virtual names have to be unique only within one
  // session.
  SessionBase() : virtual_names_(vek::com::MakeObject<VirtualNameCollection>()) {}
  // The explicit this-> is required here: lock_ comes from a base class that depends on the
  // template parameters, where plain names are not looked up.
  HRESULT get_Name(BSTR* pVal) override { return GetText(this->lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(this->lock_, name_, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return GetText(this->lock_, description_, pVal); }
  HRESULT put_Description(BSTR newVal) override { return PutText(this->lock_, description_, newVal); }
  HRESULT get_SoftwareModule(IIviSoftwareModule** pVal) override {
    // Fails with E_IVICONFIG_NOT_FOUND when the link is empty or unresolved. Callers who only need
    // to know what was configured can use get_SoftwareModuleName, which still answers then. The
    // owner is called "session" in messages for driver sessions too.
    return this->GetReference(module_, pVal, u"software module", u"session", name_);
  }
  HRESULT putref_SoftwareModule(IIviSoftwareModule* newVal) override { return this->PutReference(module_, newVal); }
  HRESULT get_SoftwareModuleName(BSTR* pVal) override { return this->GetReferenceName(module_, pVal); }
  HRESULT get_HardwareAsset(IIviHardwareAsset** pVal) override {
    return this->GetReference(asset_, pVal, u"hardware asset", u"session", name_);
  }
  HRESULT putref_HardwareAsset(IIviHardwareAsset* newVal) override { return this->PutReference(asset_, newVal); }
  HRESULT get_HardwareAssetName(BSTR* pVal) override { return this->GetReferenceName(asset_, pVal); }
  HRESULT get_VirtualNames(IIviVirtualNames** pVal) override { return virtual_names_.CopyTo(pVal); }

  // For loading: join up by name (target null when the name is not in the store).
  void SetModuleReference(vek::com::ComPtr<IIviSoftwareModule> target, std::u16string name) {
    // Takes the name as a separate argument because target may be null, when there is no object to
    // ask. PutReference cannot express that case: a null target there also erases the name.
    std::lock_guard guard(this->lock_);
    module_.Set(std::move(target), std::move(name));
  }
  void SetAssetReference(vek::com::ComPtr<IIviHardwareAsset> target, std::u16string name) {
    std::lock_guard guard(this->lock_);
    asset_.Set(std::move(target), std::move(name));
  }
  VirtualNameCollection& VirtualNames() { return *virtual_names_; }

 private:
  std::u16string name_, description_;
  // The two links are independent: one can be resolved while the other has only a name or nothing
  // at all.
  Reference<IIviSoftwareModule> module_;
  Reference<IIviHardwareAsset> asset_;
  vek::com::ComPtr<VirtualNameCollection> virtual_names_;
};

// Adds nothing to SessionBase; it exists to bind the shared members to the IIviSession interface.
class Session final : public SessionBase<Session, IIviSession> {};

// Extends the shared session members with a setup text and six switches. Here lock_ needs no
// this->, since the base class is a concrete type.
class DriverSession final : public SessionBase<DriverSession, IIviDriverSession> {
 public:
  HRESULT get_Cache(VARIANT_BOOL* pVal) override { return GetBool(lock_, cache_, pVal); }
  // Any non-zero value switches the flag on, and reading gives back the normalized form: after
  // putting 1, get_Cache returns VARIANT_TRUE, which is -1. The other switches behave alike.
  HRESULT put_Cache(VARIANT_BOOL newVal) override { return PutBool(lock_, cache_, newVal); }
  HRESULT get_DriverSetup(BSTR* pVal) override { return GetText(lock_, driver_setup_, pVal); }
  HRESULT put_DriverSetup(BSTR newVal) override { return PutText(lock_, driver_setup_, newVal); }
  HRESULT get_InterchangeCheck(VARIANT_BOOL* pVal) override { return GetBool(lock_, interchange_check_, pVal); }
  HRESULT put_InterchangeCheck(VARIANT_BOOL newVal) override { return PutBool(lock_, interchange_check_, newVal); }
  HRESULT get_QueryInstrStatus(VARIANT_BOOL* pVal) override { return GetBool(lock_, query_instr_status_, pVal); }
  HRESULT put_QueryInstrStatus(VARIANT_BOOL newVal) override { return PutBool(lock_, query_instr_status_, newVal); }
  HRESULT get_RangeCheck(VARIANT_BOOL* pVal) override { return GetBool(lock_, range_check_, pVal); }
  HRESULT put_RangeCheck(VARIANT_BOOL newVal) override { return PutBool(lock_, range_check_, newVal); }
  HRESULT get_RecordCoercions(VARIANT_BOOL* pVal) override { return GetBool(lock_, record_coercions_, pVal); }
  HRESULT put_RecordCoercions(VARIANT_BOOL newVal) override { return PutBool(lock_, record_coercions_, newVal); }
  HRESULT get_Simulate(VARIANT_BOOL* pVal) override { return GetBool(lock_, simulate_, pVal); }
  HRESULT put_Simulate(VARIANT_BOOL newVal) override { return PutBool(lock_, simulate_, newVal); }

 private:
  std::u16string driver_setup_;
  // These defaults apply to a newly made session until a setter runs: caching, status query and
  // range check are on, the remaining three are off.
  bool cache_ = true, interchange_check_ = false, query_instr_status_ = true, range_check_ = true,
       record_coercions_ = false, simulate_ = false;
};

// An extra name that leads to a session through a Reference. It follows the session object, so
// renaming the session does not break the link.
class LogicalName final : public Item<LogicalName, IIviLogicalName> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetText(lock_, name_, pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutText(lock_, name_, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return GetText(lock_, description_, pVal); }
  HRESULT put_Description(BSTR newVal) override { return PutText(lock_, description_, newVal); }
  HRESULT get_Session(IIviSession** pVal) override {
    // Passes name_ by reference without locking; GetReference reads it only after taking the lock,
    // and only to word the error message.
    return GetReference(session_, pVal, u"session", u"logical name", name_);
  }
  HRESULT putref_Session(IIviSession* newVal) override { return PutReference(session_, newVal); }
  HRESULT get_SessionName(BSTR* pVal) override { return GetReferenceName(session_, pVal); }

  void SetSessionReference(vek::com::ComPtr<IIviSession> target, std::u16string name) {
    // The loading counterpart of putref_Session: with a null target the given name is kept, so
    // get_SessionName can still report it.
    std::lock_guard guard(lock_);
    session_.Set(std::move(target), std::move(name));
  }

 private:
  std::u16string name_, description_;
  Reference<IIviSession> session_;
};

}  // namespace vek::ivi
