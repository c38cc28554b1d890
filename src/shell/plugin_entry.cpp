// The host's one door into the library. Every request is answered from a registered description,
// a process-wide prototype instance, or the instance whose address the host passes; no exception
// ever leaves plugMain.
#include "shell/plugin_entry.h"

#include <cstring>

#include "gl/gl_toolkit.h"
#include "shell/fx_plugin.h"

namespace fx {

namespace {

using ffgl::CFFGLPlugin;
using ffgl::FF_FAIL;
using ffgl::FFMixed;
using ffgl::kSuccess;

// What registerPlugin stores. The host receives the addresses of info and extended, so they have
// to stay in place for as long as the library is loaded.
struct Registered {
  bool present = false;
  PluginDescription description{};
  ffgl::PluginInfo info{};
  ffgl::PluginExtendedInfo extended{};
};

// A function-local static is built on first use, so a registration that runs during static
// initialisation finds it ready whatever the order of initialisers across source files.
Registered& registered() {
  static Registered r;
  return r;
}

// Owned here. Null until a query first needs it, and null again after deinitialise, so a later
// query builds a new one.
CFFGLPlugin* prototype = nullptr;
FFMixed fail() { return ffgl::mixedFromUInt(FF_FAIL); }
FFMixed ok() { return ffgl::mixedFromUInt(kSuccess); }
FFMixed answer(uint32_t v) { return ffgl::mixedFromUInt(v); }
FFMixed pointer(const void* p) { return ffgl::mixedFromPointer(p); }

template <typename T>
const T* record(FFMixed input) {
  // The cast is unchecked: the function code alone decides which record type the host passed. A
  // null pointer stays null, so callers test the result before reading it.
  return static_cast<const T*>(input.PointerValue);
}

// Shared by the prototype and the host's instances. Gives null when nothing is registered, no
// factory was supplied or the factory reports failure; otherwise the caller owns the result.
CFFGLPlugin* createInstance() {
  Registered& r = registered();
  if (!r.present || !r.description.factory) return nullptr;
  CFFGLPlugin* made = nullptr;
  if (r.description.factory(&made) != kSuccess) {
    // A factory may have stored an object before reporting failure, so it is released here;
    // deleting null does nothing.
    delete made;
    return nullptr;
  }
  return made;
}

// The prototype answers every query not addressed to an instance; made on demand, retried
// after a failure.
CFFGLPlugin* ensurePrototype() {
  if (!prototype) prototype = createInstance();
  return prototype;
}

// Copies at most `size` bytes of `text`, no terminator added, as the host's string queries expect.
FFMixed copyString(const ffgl::StringQuery* q, const std::string& text) {
  if (!q || q->bufferSize == 0 || !q->buffer) return fail();
  const size_t n = text.size() < q->bufferSize ? text.size() : q->bufferSize;
  // Longer text is cut: ten bytes into a buffer of four copies the first four. Empty text writes
  // nothing and still counts as success.
  if (n) std::memcpy(q->buffer, text.data(), n);
  return ok();
}

// Builds an instance whose address becomes the handle the host passes with later calls. The host
// holds it until kDeinstantiateGL deletes it. The prototype is required first, so a factory that
// cannot deliver one fails before a second object is tried.
FFMixed instantiate(const ffgl::Viewport* viewport) {
  if (!viewport || !registered().present) return fail();
  if (!ensurePrototype()) return fail();
  CFFGLPlugin* instance = createInstance();
  if (!instance) return fail();
  // The GL functions have to be loaded before initGL can use them. On failure the new instance is
  // deleted, since the host never learns its address.
  if (!loadGl()) {
    delete instance;
    return fail();
  }
  instance->initGL(viewport);
  return pointer(instance);
}

FFMixed deinitialise() {
  Registered& r = registered();
  if (!r.present) return fail();
  // The prototype goes before the shutdown hook runs, so its destructor can still use whatever
  // that hook tears down. The registration itself stays, so a later kInitialise can start again.
  // Host instances are not touched.
  delete prototype;
  prototype = nullptr;
  if (r.description.shutdown) r.description.shutdown();
  return ok();
}

// Dereferences the prototype without a test, so it may only be called once ensurePrototype has
// returned non-null, as dispatchUnguarded does before it gets here.
FFMixed capability(uint32_t cap) {
  switch (cap) {
    case ffgl::kCapSetTime: return answer(ensurePrototype()->isTimeSupported() ? 1u : 0u);
    case ffgl::kCapMinInputFrames: return answer(ensurePrototype()->minInputCount());
    case ffgl::kCapMaxInputFrames: return answer(ensurePrototype()->maxInputCount());
    default: return answer(0);  // top-left orientation and everything unknown: not supported
  }
}

FFMixed parameterEvents(CFFGLPlugin* instance, ffgl::ParamEventsRecord* events) {
  if (!events) return fail();
  // A two-step exchange: with a null array the host only learns how many events wait; with an
  // array, its count goes in as the limit and comes back as the number returned.
  if (!events->events) {
    events->count = instance->pendingEventCount();
  } else {
    events->count = instance->takePendingEvents(events->events, events->count);
  }
  return ok();
}

// Sorts codes into stages: those with their own handling, those for the prototype, those for
// either object, and those that need an instance. A code unknown to one stage falls through to the
// next, so a new code belongs in the stage matching the object it needs. Exceptions pass out to
// dispatch.
FFMixed dispatchUnguarded(uint32_t code, FFMixed input, void* handle) {
  // Nothing verifies the handle. It must be null or an address that instantiate returned and
  // kDeinstantiateGL has not yet deleted.
  CFFGLPlugin* const instance = static_cast<CFFGLPlugin*>(handle);
  // Read before the code is examined, so it is meaningful only for codes whose input is a plain
  // number. Those that pass a record take their index from the record instead.
  const uint32_t index = input.UIntValue;

  switch (code) {
    case ffgl::kGetInfo:
      return registered().present ? pointer(&registered().info) : fail();
    case ffgl::kDeinitialise:
      return deinitialise();
    case ffgl::kInitialise:
      // The prototype is made before the hook runs, so a failing factory is reported without
      // running the hook. The hook's own result is handed to the host unchanged.
      if (!ensurePrototype()) return fail();
      if (registered().description.initialise) return answer(registered().description.initialise());
      return ok();
    case ffgl::kGetExtendedInfo:
      return registered().present ? pointer(&registered().extended) : fail();
    case ffgl::kInstantiateGL:
      return instantiate(record<ffgl::Viewport>(input));
    case ffgl::kGetThumbnail: {
      auto* thumb = static_cast<ffgl::ThumbnailRecord*>(input.PointerValue);
      // No thumbnail is offered; the size is zeroed as well, so a host that reads the record
      // despite the failure sees an empty image.
      if (thumb) {
        thumb->width = 0;
        thumb->height = 0;
      }
      return fail();
    }
    case ffgl::kEnablePluginCap:
      return fail();
    case ffgl::kGetRange: {
      // Any range request, even for a missing index, tells us the host speaks real units.
      auto* range = static_cast<ffgl::RangeRecord*>(input.PointerValue);
      if (!range) return fail();
      // Set before the index is looked up, and it changes how kGetParameterDefault answers from
      // then on.
      setRangeAwareHost();
      const CFFGLPlugin* p = ensurePrototype();
      const ffgl::ParamDecl* d = p ? p->param(range->index) : nullptr;
      const bool ranged = d && (d->type == ffgl::kParamStandard || d->type == ffgl::kParamInteger);
      // Types without a range, and unknown indices, report 0 to 1 and still succeed.
      range->min = ranged ? d->rangeMin : 0.0f;
      range->max = ranged ? d->rangeMax : 1.0f;
      return ok();
    }
    default:
      break;
  }

  // Queries answered by the prototype alone.
  switch (code) {
    case ffgl::kGetNumParameters:
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDefault:
    case ffgl::kGetPluginCaps:
    case ffgl::kGetParameterType:
    case ffgl::kGetParameterUsage:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetNumFileExtensions:
    case ffgl::kGetFileExtension:
    case ffgl::kGetNumElementSeparators:
    case ffgl::kGetElementSeparator:
    case ffgl::kGetParameterGroup: {
      CFFGLPlugin* p = ensurePrototype();
      // These two codes answer with a pointer. A numeric failure code in the same union would be
      // read as an address, so their failure is null.
      const bool nullOnFailure = code == ffgl::kGetParameterName || code == ffgl::kGetFileExtension;
      if (!p) return nullOnFailure ? pointer(nullptr) : fail();
      switch (code) {
        case ffgl::kGetNumParameters:
          return answer(p->paramCount());
        case ffgl::kGetParameterName: {
          const ffgl::ParamDecl* d = p->param(index);
          // The host gets the address of the declaration's own string, not a copy, so it is good
          // only while the prototype lives and that string is unchanged. Returning a temporary's
          // c_str() here would dangle.
          return pointer(d ? d->name.c_str() : nullptr);
        }
        case ffgl::kGetParameterDefault: {
          const ffgl::ParamDecl* d = p->param(index);
          if (!d) return fail();
          if (d->type == ffgl::kParamText || d->type == ffgl::kParamFile) return pointer(d->defaultText.c_str());
          // In the units values travel in: a host that never asked for ranges and resets a
          // parameter sends this back as a value.
          const bool ranged = d->type == ffgl::kParamStandard || d->type == ffgl::kParamInteger;
          // Without range awareness the default is scaled to 0..1: a default of 5 in -10..30 gives
          // 15 / 40 = 0.375. The test for a positive width prevents division by zero; an empty
          // range sends the default unscaled.
          if (ranged && !fx::isRangeAwareHost() && d->rangeMax > d->rangeMin) {
            return ffgl::mixedFromFloat((d->defaultValue - d->rangeMin) / (d->rangeMax - d->rangeMin));
          }
          return ffgl::mixedFromFloat(d->defaultValue);
        }
        case ffgl::kGetPluginCaps:
          return capability(index);
        case ffgl::kGetParameterType: {
          const ffgl::ParamDecl* d = p->param(index);
          return d ? answer(d->type) : fail();
        }
        case ffgl::kGetParameterUsage:
          return p->hasParam(index) ? answer(0) : fail();
        case ffgl::kGetPluginShortName:
          return pointer(nullptr);
        case ffgl::kGetNumFileExtensions: {
          const ffgl::ParamDecl* d = p->param(index);
          // An unknown index or a parameter of another type counts as zero extensions rather than
          // a failure.
          return answer(d && d->type == ffgl::kParamFile ? static_cast<uint32_t>(d->fileExtensions.size()) : 0u);
        }
        case ffgl::kGetFileExtension: {
          const auto* q = record<ffgl::FileExtensionQuery>(input);
          const ffgl::ParamDecl* d = q ? p->param(q->index) : nullptr;
          // The test on d comes first because it also covers a null q; only then may
          // q->extensionIndex be read.
          if (!d || q->extensionIndex >= d->fileExtensions.size()) return pointer(nullptr);
          return pointer(d->fileExtensions[q->extensionIndex].c_str());
        }
        case ffgl::kGetNumElementSeparators:
          return answer(0);
        case ffgl::kGetElementSeparator:
          return fail();
        case ffgl::kGetParameterGroup: {
          const auto* q = record<ffgl::StringQuery>(input);
          if (!q) return fail();
          const ffgl::ParamDecl* d = p->param(q->index);
          return copyString(q, d ? d->group : std::string());
        }
        default:
          return fail();
      }
    }
    default:
      break;
  }

  // Queries answered by the instance when one is given, else by the prototype.
  switch (code) {
    case ffgl::kGetNumParameterElements:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kGetParameterVisibility:
    case ffgl::kGetParameterDisplayName: {
      // Asking the instance first lets the answer reflect that object's own state; before any
      // instance exists, the prototype stands in.
      CFFGLPlugin* p = instance ? instance : ensurePrototype();
      if (!p) return code == ffgl::kGetParameterElementName ? pointer(nullptr) : fail();
      switch (code) {
        case ffgl::kGetNumParameterElements: {
          const ffgl::ParamDecl* d = p->param(index);
          return d ? answer(static_cast<uint32_t>(d->elements.size())) : fail();
        }
        case ffgl::kGetParameterElementName: {
          const auto* q = record<ffgl::ElementQuery>(input);
          const ffgl::ParamDecl* d = q ? p->param(q->index) : nullptr;
          // As with file extensions, a null q leaves d null, so the short-circuit protects the
          // read of q->element.
          if (!d || q->element >= d->elements.size()) return pointer(nullptr);
          return pointer(d->elements[q->element].name.c_str());
        }
        case ffgl::kGetParameterElementValue: {
          const auto* q = record<ffgl::ElementQuery>(input);
          const ffgl::ParamDecl* d = q ? p->param(q->index) : nullptr;
          if (!d || q->element >= d->elements.size()) return fail();
          return ffgl::mixedFromFloat(d->elements[q->element].value);
        }
        case ffgl::kGetParameterVisibility:
          // Every parameter that exists is reported visible; only an unknown index fails.
          return p->hasParam(index) ? answer(1) : fail();
        case ffgl::kGetParameterDisplayName: {
          const auto* q = record<ffgl::StringQuery>(input);
          if (!q) return fail();
          const ffgl::ParamDecl* d = p->param(q->index);
          return copyString(q, d ? d->displayName : std::string());
        }
        default:
          return fail();
      }
    }
    default:
      break;
  }

  // Everything else needs an instance.
  if (!instance) return fail();
  switch (code) {
    case ffgl::kGetParameterDisplay:
      return pointer(instance->paramDisplay(index));
    case ffgl::kSetParameter: {
      const auto* r = record<ffgl::SetParameterRecord>(input);
      if (!r) return fail();
      const ffgl::ParamDecl* d = instance->param(r->index);
      // The declared type decides which member of the union is read: text and file values are
      // pointers, the others floats. Mixing them up would treat a float's bits as an address. An
      // unknown index leaves d null and goes to setFloatParam, whose result is the answer.
      if (d && (d->type == ffgl::kParamText || d->type == ffgl::kParamFile)) {
        return answer(instance->setTextParam(r->index, static_cast<const char*>(r->value.PointerValue)));
      }
      return answer(instance->setFloatParam(r->index, ffgl::floatFromMixed(r->value)));
    }
    case ffgl::kGetParameter: {
      const ffgl::ParamDecl* d = instance->param(index);
      // Must branch on the same types as kSetParameter, so that a value is read back in the form
      // it was set.
      if (d && (d->type == ffgl::kParamText || d->type == ffgl::kParamFile)) {
        return pointer(instance->getTextParam(index));
      }
      return ffgl::mixedFromFloat(instance->getFloatParam(index));
    }
    case ffgl::kGetInputStatus:
      return answer(instance->inputStatus(index));
    case ffgl::kProcessOpenGL:
      // Covers a host that starts rendering without sending kConnect. The flag is set only after
      // connect() returns, so if it throws, the next frame tries again.
      if (!instance->connected) {
        instance->connect();
        instance->connected = true;
      }
      return answer(instance->processOpenGL(record<ffgl::ProcessOpenGLRecord>(input)));
    case ffgl::kDeinstantiateGL:
      // Teardown order matters: disconnect if still connected, then release GL resources, then
      // delete. The flag prevents a second disconnect after kDisconnect. The host's handle is dead
      // once this returns.
      if (instance->connected) {
        instance->disconnect();
        instance->connected = false;
      }
      instance->deInitGL();
      delete instance;
      return ok();
    case ffgl::kSetTime: {
      // Time arrives as a pointer to a double, not as a value in the union, so null has to be
      // refused before the read.
      const auto* t = record<double>(input);
      if (!t) return fail();
      return answer(instance->setTime(*t));
    }
    case ffgl::kConnect:
      instance->connect();
      // Tells kProcessOpenGL that it need not connect again.
      instance->connected = true;
      return ok();
    case ffgl::kDisconnect:
      instance->disconnect();
      instance->connected = false;
      return ok();
    case ffgl::kResize: {
      const auto* v = record<ffgl::Viewport>(input);
      if (!v) return fail();
      instance->resize(v);
      return ok();
    }
    case ffgl::kSetParameterElementValue: {
      const auto* r = record<ffgl::SetElementValueRecord>(input);
      if (!r) return fail();
      return instance->setElementValue(r->index, r->element, ffgl::floatFromMixed(r->value)) ? ok() : fail();
    }
    case ffgl::kSetBeatInfo: {
      const auto* b = record<ffgl::BeatInfo>(input);
      if (!b) return fail();
      instance->setBeatInfo(b->bpm, b->barPhase);
      return ok();
    }
    case ffgl::kSetHostInfo: {
      const auto* h = record<ffgl::HostInfo>(input);
      if (!h) return fail();
      instance->setHostInfo(h->name, h->version);
      return ok();
    }
    case ffgl::kSetSampleRate:
      // The rate sits directly in the union, so there is no record to test for null.
      instance->setSampleRate(input.UIntValue);
      return ok();
    case ffgl::kGetParameterEvents:
      return parameterEvents(instance, static_cast<ffgl::ParamEventsRecord*>(input.PointerValue));
    default:
      return fail();
  }
}

}  // namespace

// Fills the record that every later request relies on. Only the pointers in the description are
// copied, not the strings behind them, so those strings must outlive the registration; literals
// do.
void registerPlugin(const PluginDescription& description) {
  Registered& r = registered();
  r.description = description;
  // Starting from a fresh record keeps the tail of an earlier, longer name from surviving behind a
  // shorter one.
  r.info = ffgl::PluginInfo{};
  r.info.apiMajor = description.apiMajor;
  r.info.apiMinor = description.apiMinor;
  // Fixed-width fields without terminator: copy up to the width or the first terminator.
  for (size_t i = 0; i < sizeof r.info.uniqueId && description.uniqueId && description.uniqueId[i]; ++i) {
    // A null source ends the loop at once and leaves the field as initialised.
    r.info.uniqueId[i] = description.uniqueId[i];
  }
  for (size_t i = 0; i < sizeof r.info.name && description.name && description.name[i]; ++i) {
    r.info.name[i] = description.name[i];
  }
  r.info.type = description.type;
  r.extended = ffgl::PluginExtendedInfo{description.pluginMajor, description.pluginMinor, description.description,
                                        description.about, 0, nullptr};
  // Set last, once every field that the other functions read is filled in.
  r.present = true;
}

// Turns anything thrown below into a failure answer, because an exception must not unwind into the
// host's code. Work done before the throw is not undone.
FFMixed dispatch(uint32_t functionCode, FFMixed input, void* instance) {
  try {
    return dispatchUnguarded(functionCode, input, instance);
  } catch (...) {
    return fail();
  }
}

}  // namespace fx

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance) {
  return fx::dispatch(functionCode, input, instance);
}

// Goes straight to the logger without passing through dispatch, so it needs neither a registration
// nor an instance.
FF_EXPORT void FF_CALL SetLogCallback(ffgl::LogFn log) { fx::setHostLog(log); }
