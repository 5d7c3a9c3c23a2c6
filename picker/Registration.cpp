#include "picker/Registration.h"

#include "picker/QNKVAlbumCell.h"
#include "picker/QNKVAlbumPickerController.h"
#include "picker/QNKVImagePickerController.h"
#include "platform/objc/ClassBuilder.h"

namespace picker {

// By name, so view-tree dumps and finds name the picker's pages and views.
void registerClasses() {
  using objc::ClassBuilder;
  ClassBuilder<QNKVImagePickerController>("QNKVImagePickerController")
      .superclass("UINavigationController")
      .registerClass();
  ClassBuilder<QNKVAlbumPickerController>("QNKVAlbumPickerController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<QNKVAlbumCell>("QNKVAlbumCell").superclass("UITableViewCell").registerClass();
}

}  // namespace picker
