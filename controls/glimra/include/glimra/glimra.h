#pragma once
// Glimra, the animated-indicator control, as hosts see it: created by the
// ProgID "GLIMRA.GlimraCtrl.1" (or its class id), it shows one of ten frames
// of a bar that fills and empties, stepping every TimerRate milliseconds
// between Run and Stop.
//
// Besides _DGlimra the control answers IPersistStreamInit,
// ISpecifyPropertyPages and IControlWidget.
#include <string_view>

#include "com/control.h"

inline constexpr GUID LIBID_GLIMRALib = vek::com::Guid("{61C0AF00-C510-11CF-BDD9-004005162A41}");
inline constexpr GUID DIID__DGlimraEvents = vek::com::Guid("{61C0AF02-C510-11CF-BDD9-004005162A41}");
inline constexpr CLSID CLSID_Glimra = vek::com::Guid("{61C0AF03-C510-11CF-BDD9-004005162A41}");
inline constexpr CLSID CLSID_GlimraPropPage = vek::com::Guid("{61C0AF04-C510-11CF-BDD9-004005162A41}");
inline constexpr std::u16string_view kGlimraProgId = u"GLIMRA.GlimraCtrl.1";
inline constexpr std::u16string_view kGlimraPageProgId = u"GLIMRA.GlimraPropPage.1";

inline constexpr LONG kGlimraMinRate = 0;
inline constexpr LONG kGlimraMaxRate = 65535;

// Every member returns S_OK, except put_TimerRate outside 0..65535
// (E_INVALIDARG with error information, the rate unchanged) and a null
// output pointer (E_POINTER).
struct _DGlimra : IUnknown {
  VEK_INTERFACE_IID("{61C0AF01-C510-11CF-BDD9-004005162A41}");
  virtual HRESULT get_TimerRate(LONG* rate) = 0;
  // Milliseconds between frames from the next Run on; the timer never runs
  // faster than every 10 ms.
  virtual HRESULT put_TimerRate(LONG rate) = 0;
  // Back to the first frame, without repainting.
  virtual HRESULT Reset() = 0;
  // Starts stepping (restarts with the current rate when running). Asked
  // before the control's widget exists, it starts once the widget does.
  virtual HRESULT Run() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT AboutBox() = 0;
};
